#pragma once

#include "utils/platform/Platform.h"

#include <filesystem>
#include <utility>

namespace utils {

/// Answers from the CPUID instruction, sysfs, the interface list and the root file system.
class LinuxPlatform final : public Platform {
public:
    /// `root` is the folder that holds sys/ and proc/.
    explicit LinuxPlatform(std::filesystem::path root = "/") : m_root(std::move(root)) {}

    bool queryWmi(std::string_view className, std::string_view property,
                  std::vector<std::string>& values) const override;
    CpuTexts cpuTexts() const override;
    std::optional<std::string> adapterDeviceId(const std::string& adapterName) const override;
    std::vector<NetworkAdapter> adapters() const override;
    SystemVolume systemVolume() const override;
    std::string hostName() const override;
    Guid createGuid() const override;
    int processId() const override;

private:
    std::filesystem::path m_root;
};

} // namespace utils
