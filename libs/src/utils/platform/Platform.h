#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

/// The names of the hardware inventory. They are those of WMI, from which servers know these values.
namespace wmi {

inline constexpr std::string_view kProcessor = "Win32_Processor";
inline constexpr std::string_view kDiskDrive = "Win32_DiskDrive";
inline constexpr std::string_view kBios = "Win32_BIOS";

inline constexpr std::string_view kProcessorId = "ProcessorId";
inline constexpr std::string_view kSerialNumber = "SerialNumber";
inline constexpr std::string_view kMediaType = "MediaType";

inline constexpr std::string_view kFixedMedia = "Fixed hard disk media";
inline constexpr std::string_view kRemovableMedia = "Removable Media";

} // namespace wmi

struct CpuTexts {
    std::string vendor;
    std::string brand;
};

struct NetworkAdapter {
    std::string name;
    std::vector<std::uint8_t> hardwareAddress;
    std::string ipAddress; ///< The first one, or empty.
};

struct SystemVolume {
    char drive = '/'; ///< The first character of the path of its root.
    std::string fileSystem;
    std::uint64_t totalBytes = 0;
};

/// The bytes in the order in which they are printed.
using Guid = std::array<std::uint8_t, 16>;

/// What the machine identification asks of the operating system. Texts are GBK. A source that cannot be
/// read gives an empty or zero answer, never an exception. Any thread may call.
class Platform {
public:
    virtual ~Platform() = default;

    /// Appends one property of every device of a class. False when there is no such device or the
    /// inventory cannot be read.
    virtual bool queryWmi(std::string_view className, std::string_view property,
                          std::vector<std::string>& values) const = 0;

    virtual CpuTexts cpuTexts() const = 0;

    /// The identity of the device behind an adapter, which names its bus: "PCI\\0000:00:03.0".
    virtual std::optional<std::string> adapterDeviceId(const std::string& adapterName) const = 0;

    /// The enabled adapters, in the system's order.
    virtual std::vector<NetworkAdapter> adapters() const = 0;

    virtual SystemVolume systemVolume() const = 0;
    virtual std::string hostName() const = 0;
    virtual Guid createGuid() const = 0;
    virtual int processId() const = 0;
};

} // namespace utils
