#include "utils/MachineInfo.h"

#include "utils/ForkSafeMutex.h"
#include "utils/Strings.h"
#include "utils/platform/LinuxPlatform.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace utils {
namespace {

constexpr std::string_view kJoiner = "__";
constexpr std::size_t kMacSize = 6;
constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;

/// Made as the library loads, in memory only; never freed, as a reconnecting client may log in while the process exits.
const Platform* const g_thisMachine = new LinuxPlatform;

const Platform& thisMachine() {
    return *g_thisMachine;
}

/// One value for each function, never freed either. It is asked for outside any lock, and only kept under none: a
/// thread that a fork catches asking leaves the child nothing to wait for, and the child asks again. Threads that ask
/// at the same time may each ask; the first answer kept is the one every caller gets.
template <std::string (*Compose)(const Platform&)>
const std::string& cached() {
    constinit static std::atomic<const std::string*> kept = nullptr;
    if (const std::string* const known = kept.load(std::memory_order_acquire)) {
        return *known;
    }
    inForkWindow(ForkWindow::MachineText);
    auto* const asked = new std::string(Compose(thisMachine()));
    const std::string* known = nullptr;
    if (!kept.compare_exchange_strong(known, asked, std::memory_order_acq_rel)) {
        delete asked;
        return *known;
    }
    return *asked;
}

/// Taken at every login, and by a fork, so that a child never finds it held. Made as the library loads.
ForkSafeMutex& cpuIdExMutex() {
    static auto* const mutex = new ForkSafeMutex;
    return *mutex;
}

[[maybe_unused]] const ForkSafeMutex& cpuIdExMutexMadeAtLoad = cpuIdExMutex();

std::string cpuVendor(const Platform& platform) {
    return platform.cpuTexts().vendor;
}

std::string cpuBrand(const Platform& platform) {
    return platform.cpuTexts().brand;
}

std::string hostName(const Platform& platform) {
    return platform.hostName();
}

std::vector<std::string> fixedDiskSerials(const Platform& platform) {
    std::vector<std::string> serials;
    std::vector<std::string> mediaTypes;
    // The two lists pair up by position only, so with different lengths no pair can be trusted.
    if (!platform.queryWmi(wmi::kDiskDrive, wmi::kSerialNumber, serials) ||
        !platform.queryWmi(wmi::kDiskDrive, wmi::kMediaType, mediaTypes) || serials.size() != mediaTypes.size()) {
        return {};
    }
    std::vector<std::string> fixed;
    for (std::size_t i = 0; i < serials.size(); ++i) {
        if (toLower(mediaTypes[i]) == toLower(wmi::kFixedMedia)) {
            fixed.push_back(trimSpaces(serials[i]));
        }
    }
    return fixed;
}

std::string macText(const std::vector<std::uint8_t>& address) {
    if (address.size() != kMacSize) {
        return {};
    }
    return formatText("%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2], address[3], address[4],
                      address[5]);
}

} // namespace

int getProcessId() {
    return thisMachine().processId();
}

std::string getCpuVendor() {
    return cached<cpuVendor>();
}

std::string getCpuBrand() {
    return cached<cpuBrand>();
}

std::string getCpuId() {
    return cached<getProcessorId>();
}

std::string getCpuIdEx() {
    static auto* const text = new std::string;
    const std::lock_guard lock(cpuIdExMutex());
    if (text->empty()) {
        *text = getCpuIdEx(thisMachine());
    }
    return *text;
}

std::string getDiskId() {
    return cached<getDiskId>();
}

std::string getFirstDiskSerial() {
    return cached<getFirstDiskSerial>();
}

std::string getBiosId() {
    return cached<getBiosId>();
}

std::string getGuid() {
    return cached<getGuid>();
}

std::string getDiskName() {
    return {};
}

std::string getHostName() {
    return cached<hostName>();
}

std::string getDiskInfo() {
    return cached<getDiskInfo>();
}

std::string getMacAddress() {
    return cached<getMacAddress>();
}

std::string getLocalIp() {
    return cached<getLocalIp>();
}

std::string getProcessorId(const Platform& platform) {
    std::vector<std::string> ids;
    platform.queryWmi(wmi::kProcessor, wmi::kProcessorId, ids);
    const auto first = std::find_if(ids.begin(), ids.end(), [](const std::string& id) { return !id.empty(); });
    return first != ids.end() ? *first : std::string();
}

std::string getCpuIdEx(const Platform& platform) {
    const CpuTexts cpu = platform.cpuTexts();
    const std::string id = getProcessorId(platform);
    if (cpu.vendor.empty() && cpu.brand.empty() && id.empty()) {
        return {};
    }
    return join({cpu.vendor, cpu.brand, id}, kJoiner);
}

std::string getDiskId(const Platform& platform) {
    return join(fixedDiskSerials(platform), kJoiner);
}

std::string getFirstDiskSerial(const Platform& platform) {
    const std::vector<std::string> serials = fixedDiskSerials(platform);
    return serials.empty() ? std::string() : serials.front();
}

std::string getBiosId(const Platform& platform) {
    std::vector<std::string> serials;
    std::string id;
    if (platform.queryWmi(wmi::kBios, wmi::kSerialNumber, serials)) {
        for (const std::string& serial : serials) {
            id.append(serial).append(kJoiner);
        }
    }
    return id;
}

std::string getGuid(const Platform& platform) {
    const Guid guid = platform.createGuid();
    const auto* byte = guid.begin();
    std::vector<std::string> groups;
    for (const int groupSize : {4, 2, 2, 2, 6}) {
        std::string& group = groups.emplace_back();
        for (int i = 0; i < groupSize; ++i) {
            group += formatText("%02X", *byte++);
        }
    }
    return formatText("{%s}", join(groups, "-").c_str());
}

std::string getDiskInfo(const Platform& platform) {
    const SystemVolume volume = platform.systemVolume();
    return join({std::string(1, volume.drive), volume.fileSystem, std::to_string(volume.totalBytes / kGibibyte)}, ",");
}

std::string getMacAddress(const Platform& platform) {
    std::string mac;
    std::string ip;
    getAdapterInfo(platform, mac, ip);
    return mac.empty() ? "00-00-00-00-00-00" : mac;
}

std::string getLocalIp(const Platform& platform) {
    std::string mac;
    std::string ip;
    getAdapterInfo(platform, mac, ip);
    return ip.empty() ? "127.0.0.1" : ip;
}

bool isPhysicalAdapter(const Platform& platform, const std::string& adapterName) {
    const std::string id = platform.adapterDeviceId(adapterName).value_or("");
    return id.find("PCI") != std::string::npos || id.find("USB") != std::string::npos;
}

void getAdapterInfo(const Platform& platform, std::string& mac, std::string& ip) {
    mac.clear();
    ip.clear();
    for (const NetworkAdapter& adapter : platform.adapters()) {
        if (isPhysicalAdapter(platform, adapter.name)) {
            mac = macText(adapter.hardwareAddress);
            ip = adapter.ipAddress;
        }
    }
}

} // namespace utils
