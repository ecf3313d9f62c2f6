#pragma once

#include "utils/platform/Platform.h"

#include <string>

// The description of this machine that goes with every login. Texts are GBK, and empty where the system
// gives no answer.

namespace utils {

// Each of these asks the system the first time it is called in a process, and keeps the answer; any thread may call
// them. They ask outside any lock, so a fork never waits for them and a child forked meanwhile asks again.

int getProcessId();
std::string getCpuVendor();
std::string getCpuBrand();
std::string getCpuId();
/// "vendor__brand__id". The only value that is asked for again for as long as it comes back empty.
std::string getCpuIdEx();
/// The serial numbers of the fixed disks, joined with "__".
std::string getDiskId();
std::string getFirstDiskSerial();
/// Each BIOS serial number followed by "__".
std::string getBiosId();
/// A GUID in braces that stands for this process.
std::string getGuid();
/// Always empty; the login has a field for it all the same.
std::string getDiskName();
std::string getHostName();
/// The system volume's drive, file system and size in GiB: "/,ext4,465".
std::string getDiskInfo();
/// Of the last physical adapter, or "00-00-00-00-00-00".
std::string getMacAddress();
/// Of the last physical adapter, or "127.0.0.1".
std::string getLocalIp();

// The same texts, put together afresh from the answers of a given platform.

std::string getProcessorId(const Platform& platform);
std::string getCpuIdEx(const Platform& platform);
std::string getDiskId(const Platform& platform);
std::string getFirstDiskSerial(const Platform& platform);
std::string getBiosId(const Platform& platform);
std::string getGuid(const Platform& platform);
std::string getDiskInfo(const Platform& platform);
std::string getMacAddress(const Platform& platform);
std::string getLocalIp(const Platform& platform);

/// Whether the adapter sits on a PCI or USB bus.
bool isPhysicalAdapter(const Platform& platform, const std::string& adapterName);

/// The addresses of the last physical adapter, empty where it has none.
void getAdapterInfo(const Platform& platform, std::string& mac, std::string& ip);

} // namespace utils
