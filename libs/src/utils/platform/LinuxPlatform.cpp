#include "utils/platform/LinuxPlatform.h"

#include "utils/File.h"
#include "utils/Gbk.h"
#include "utils/Strings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/random.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

namespace utils {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kVendorLeaf = 0;
constexpr unsigned kSignatureLeaf = 1;
constexpr std::array<unsigned, 3> kBrandLeaves{0x80000002, 0x80000003, 0x80000004};

struct CpuidResult {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
};

/// All zeros when the processor has no such leaf, or no such instruction.
CpuidResult cpuid([[maybe_unused]] unsigned leaf) {
    CpuidResult result;
#if defined(__x86_64__)
    __get_cpuid(leaf, &result.eax, &result.ebx, &result.ecx, &result.edx);
#endif
    return result;
}

std::string upToFirstZero(std::string_view bytes) {
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::string textInRegisters(const std::vector<unsigned>& registers) {
    return upToFirstZero({reinterpret_cast<const char*>(registers.data()), registers.size() * sizeof(unsigned)});
}

/// A sysfs attribute without its line end and the `skip` bytes in front. Empty when it cannot be read.
std::string readAttribute(const fs::path& path, std::size_t skip = 0) {
    std::string text;
    readFile(path, text);
    return utf8ToGbk(trim(upToFirstZero(text.erase(0, skip)), "\n"));
}

/// The block devices that are disks, by name. Loop, RAID and mapped devices have no hardware behind them.
std::vector<fs::path> listDisks(const fs::path& root) {
    constexpr std::string_view kScsiOpticalDrive = "5";
    std::vector<fs::path> disks;
    std::error_code error;
    for (fs::directory_iterator entry(root / "sys/block", error), end; !error && entry != end; entry.increment(error)) {
        const fs::path device = entry->path() / "device";
        if (std::error_code ignored;
            fs::exists(device, ignored) && readAttribute(device / "type") != kScsiOpticalDrive) {
            disks.push_back(entry->path());
        }
    }
    std::sort(disks.begin(), disks.end());
    return disks;
}

/// Each driver has its own place for it: virtio, then NVMe and MMC, then SCSI and SATA.
std::string diskSerial(const fs::path& disk) {
    constexpr std::size_t kScsiPageHeaderSize = 4;
    std::string serial = readAttribute(disk / "serial");
    if (serial.empty()) {
        serial = readAttribute(disk / "device/serial");
    }
    if (serial.empty()) {
        serial = readAttribute(disk / "device/vpd_pg80", kScsiPageHeaderSize);
    }
    return serial;
}

std::string_view diskMediaType(const fs::path& disk) {
    return readAttribute(disk / "removable") == "1" ? wmi::kRemovableMedia : wmi::kFixedMedia;
}

std::string rootFileSystem(const fs::path& root) {
    std::string text;
    readFile(root / "proc/self/mounts", text);
    std::istringstream mounts(text);
    std::string fileSystem;
    for (std::string device, mountPoint, type; mounts >> device >> mountPoint >> type;) {
        if (mountPoint == "/") {
            fileSystem = type; // a later mount hides an earlier one
        }
        mounts.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return fileSystem;
}

void addAddress(NetworkAdapter& adapter, const sockaddr& address) {
    if (address.sa_family == AF_PACKET) {
        const auto& link = reinterpret_cast<const sockaddr_ll&>(address);
        const std::size_t size = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
        adapter.hardwareAddress.assign(link.sll_addr, link.sll_addr + size);
    } else if (address.sa_family == AF_INET && adapter.ipAddress.empty()) {
        std::array<char, INET_ADDRSTRLEN> text{};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text.data(), text.size());
        adapter.ipAddress = text.data();
    }
}

} // namespace

bool LinuxPlatform::queryWmi(std::string_view className, std::string_view property,
                             std::vector<std::string>& values) const {
    const std::size_t sizeBefore = values.size();
    if (className == wmi::kProcessor && property == wmi::kProcessorId) {
        // The feature flags, then the family, model and stepping.
        if (const CpuidResult signature = cpuid(kSignatureLeaf); signature.eax != 0) {
            values.push_back(formatText("%08X%08X", signature.edx, signature.eax));
        }
    } else if (className == wmi::kBios && property == wmi::kSerialNumber) {
        // Most systems let only root read this.
        if (std::string serial = readAttribute(m_root / "sys/class/dmi/id/product_serial"); !serial.empty()) {
            values.push_back(std::move(serial));
        }
    } else if (className == wmi::kDiskDrive) {
        for (const fs::path& disk : listDisks(m_root)) {
            if (property == wmi::kSerialNumber) {
                values.push_back(diskSerial(disk));
            } else if (property == wmi::kMediaType) {
                values.emplace_back(diskMediaType(disk));
            }
        }
    }
    return values.size() > sizeBefore;
}

CpuTexts LinuxPlatform::cpuTexts() const {
    const CpuidResult vendor = cpuid(kVendorLeaf);
    std::vector<unsigned> brand;
    for (const unsigned leaf : kBrandLeaves) {
        const CpuidResult part = cpuid(leaf);
        brand.insert(brand.end(), {part.eax, part.ebx, part.ecx, part.edx});
    }
    return {textInRegisters({vendor.ebx, vendor.edx, vendor.ecx}), textInRegisters(brand)};
}

std::optional<std::string> LinuxPlatform::adapterDeviceId(const std::string& adapterName) const {
    // The bus may be a few levels up: a virtio card, for one, hangs below its PCI function.
    std::error_code error;
    for (fs::path device = fs::canonical(m_root / "sys/class/net" / adapterName / "device", error);
         device.has_relative_path(); device = device.parent_path()) {
        const fs::path bus = fs::read_symlink(device / "subsystem", error).filename();
        if (bus == "pci" || bus == "usb") {
            return (bus == "pci" ? "PCI\\" : "USB\\") + device.filename().string();
        }
    }
    return std::nullopt;
}

std::vector<NetworkAdapter> LinuxPlatform::adapters() const {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> cleanup(first, freeifaddrs);

    // The list has an entry for each address, so an adapter turns up several times.
    std::vector<NetworkAdapter> adapters;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [entry](const NetworkAdapter& known) { return known.name == entry->ifa_name; });
        if (adapter == adapters.end()) {
            adapter = adapters.insert(adapters.end(), {entry->ifa_name, {}, {}});
        }
        addAddress(*adapter, *entry->ifa_addr);
    }
    return adapters;
}

SystemVolume LinuxPlatform::systemVolume() const {
    std::error_code error;
    const fs::space_info space = fs::space(m_root, error);
    return {.fileSystem = rootFileSystem(m_root), .totalBytes = error ? 0 : space.capacity};
}

std::string LinuxPlatform::hostName() const {
    std::array<char, HOST_NAME_MAX + 1> name{};
    return gethostname(name.data(), name.size()) == 0 ? utf8ToGbk(name.data()) : std::string();
}

Guid LinuxPlatform::createGuid() const {
    Guid guid{};
    if (getentropy(guid.data(), guid.size()) != 0) {
        return {};
    }
    // Mark it as a random GUID: version 4, variant 1 (RFC 4122).
    constexpr std::size_t kVersionByte = 6;
    constexpr std::size_t kVariantByte = 8;
    guid[kVersionByte] = static_cast<std::uint8_t>((guid[kVersionByte] & 0x0F) | 0x40);
    guid[kVariantByte] = static_cast<std::uint8_t>((guid[kVariantByte] & 0x3F) | 0x80);
    return guid;
}

int LinuxPlatform::processId() const {
    return getpid();
}

} // namespace utils
