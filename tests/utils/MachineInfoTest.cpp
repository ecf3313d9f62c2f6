#include "utils/MachineInfo.h"

#include "support/Children.h"
#include "support/Files.h"
#include "support/HeldThread.h"
#include "support/Sanitizers.h"
#include "utils/ForkSafeMutex.h"
#include "utils/platform/LinuxPlatform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>

namespace utils {
namespace {

namespace fs = std::filesystem;
using support::writeFile;
using testing::MatchesRegex;

struct FakePlatform : Platform {
    std::map<std::string, std::vector<std::string>> inventory; ///< by "class.property"
    std::map<std::string, std::string> deviceIds;
    std::vector<NetworkAdapter> adapterList;
    CpuTexts cpu;

    bool queryWmi(std::string_view className, std::string_view property,
                  std::vector<std::string>& values) const override {
        const auto found = inventory.find(std::string(className).append(".").append(property));
        if (found != inventory.end()) {
            values = found->second;
        }
        return found != inventory.end();
    }
    std::optional<std::string> adapterDeviceId(const std::string& name) const override {
        return deviceIds.contains(name) ? std::optional(deviceIds.at(name)) : std::nullopt;
    }
    CpuTexts cpuTexts() const override { return cpu; }
    std::vector<NetworkAdapter> adapters() const override { return adapterList; }
    SystemVolume systemVolume() const override { return {'C', "NTFS", 500'000'000'000}; }
    std::string hostName() const override { return {}; }
    Guid createGuid() const override { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255}; }
    int processId() const override { return 0; }
};

TEST(MachineInfo, ProcessorBiosGuidAndVolume) {
    FakePlatform platform;
    EXPECT_EQ(getCpuIdEx(platform), "");
    EXPECT_EQ(getBiosId(platform), "");
    platform.cpu = {"Vendor", "Brand"};
    EXPECT_EQ(getCpuIdEx(platform), "Vendor__Brand__");

    platform.inventory = {{"Win32_Processor.ProcessorId", {"", "A", "B"}}, {"Win32_BIOS.SerialNumber", {"S", "T"}}};
    EXPECT_EQ(getCpuIdEx(platform), "Vendor__Brand__A");
    EXPECT_EQ(getBiosId(platform), "S__T__");
    EXPECT_EQ(getGuid(platform), "{00010203-0405-0607-0809-0A0B0C0D0EFF}");
    EXPECT_EQ(getDiskInfo(platform), "C,NTFS,465");
}

TEST(MachineInfo, OnlyFixedDisksCountAndOnlyWhenTheListsPairUp) {
    FakePlatform platform;
    auto& serials = platform.inventory["Win32_DiskDrive.SerialNumber"];
    serials = {"stick", " A ", " ", "B"};
    EXPECT_EQ(getDiskId(platform), "");

    platform.inventory["Win32_DiskDrive.MediaType"] = {"Removable Media", "Fixed hard disk media",
                                                       "Fixed hard disk media", "FIXED HARD DISK MEDIA"};
    EXPECT_EQ(getDiskId(platform), "A____B");
    EXPECT_EQ(getFirstDiskSerial(platform), "A");

    serials.pop_back();
    EXPECT_EQ(getDiskId(platform), "");
    EXPECT_EQ(getFirstDiskSerial(platform), "");
}

TEST(MachineInfo, TheLastPhysicalAdapterGivesBothAddresses) {
    FakePlatform platform;
    const auto addresses = [&platform] { return getMacAddress(platform) + " " + getLocalIp(platform); };
    platform.adapterList = {{"a", {0, 1, 2, 3, 4, 0xAB}, "10.0.0.1"},
                            {"b", {6, 7, 8, 9, 10, 11}, "10.0.0.2"},
                            {"long", {1, 2, 3, 4, 5, 6, 7, 8}, "10.0.0.3"},
                            {"virtual", {1, 1, 1, 1, 1, 1}, "10.0.0.4"}};
    platform.deviceIds["virtual"] = "ROOT\\pci";
    EXPECT_EQ(addresses(), "00-00-00-00-00-00 127.0.0.1");
    platform.deviceIds["a"] = "PCI\\1";
    EXPECT_EQ(addresses(), "00-01-02-03-04-AB 10.0.0.1");
    platform.deviceIds["b"] = "USB\\2";
    EXPECT_EQ(addresses(), "06-07-08-09-0A-0B 10.0.0.2");
    platform.deviceIds["long"] = "PCI\\3";
    EXPECT_EQ(addresses(), "00-00-00-00-00-00 10.0.0.3");
}

TEST(LinuxPlatform, ReadsDisksBiosAndMounts) {
    const LinuxPlatform platform("machine");
    EXPECT_EQ(getDiskId(platform) + getBiosId(platform), "");
    EXPECT_EQ(getDiskInfo(platform), "/,,0");

    writeFile("machine/sys/block/loop0/removable", "0\n");
    writeFile("machine/sys/block/nvme0n1/device/serial", "NVME  \n");
    writeFile("machine/sys/block/sda/device/vpd_pg80", std::string("\0\x80\0\6  SATA", 10));
    writeFile("machine/sys/block/sdb/device/serial", "STICK\n");
    writeFile("machine/sys/block/sdb/removable", "1\n");
    writeFile("machine/sys/block/sr0/device/type", "5\n");
    writeFile("machine/sys/block/vda/device/vendor", "");
    writeFile("machine/sys/block/vda/serial", "VIRTIO");
    writeFile("machine/sys/class/dmi/id/product_serial", "BOARD\n");
    writeFile("machine/proc/self/mounts", "rootfs / rootfs rw 0 0\n/dev/sda1 / xfs rw 0 0\nproc /proc proc rw 0 0\n");
    EXPECT_EQ(getDiskId(platform), "NVME__SATA__VIRTIO");
    EXPECT_EQ(getBiosId(platform), "BOARD__");
    EXPECT_THAT(getDiskInfo(platform), MatchesRegex("/,xfs,[0-9]+"));
}

TEST(LinuxPlatform, FindsTheBusAboveAnAdapter) {
    fs::create_directories("sys/devices/0000:00:03.0/virtio1");
    fs::create_symlink("../../bus/pci", "sys/devices/0000:00:03.0/subsystem");
    fs::create_symlink("../../../bus/virtio", "sys/devices/0000:00:03.0/virtio1/subsystem");
    fs::create_directories("sys/class/net/eth0");
    fs::create_directories("sys/class/net/bridge0");
    fs::create_symlink("../../../devices/0000:00:03.0/virtio1", "sys/class/net/eth0/device");

    const LinuxPlatform platform(".");
    EXPECT_EQ(platform.adapterDeviceId("eth0"), "PCI\\0000:00:03.0");
    EXPECT_EQ(platform.adapterDeviceId("bridge0"), std::nullopt);
}

TEST(LinuxPlatform, DescribesThisMachine) {
    using testing::FieldsAre;
    const LinuxPlatform platform;
    EXPECT_THAT(platform.adapters(), testing::Contains(FieldsAre("lo", testing::SizeIs(6), "127.0.0.1")));
    EXPECT_EQ(getHostName() + "\n", support::readFile("/proc/sys/kernel/hostname"));
    EXPECT_THAT(getDiskInfo(), MatchesRegex("/,[^,]+,[0-9]+"));
    EXPECT_THAT(getMacAddress(), MatchesRegex("([0-9A-F]{2}-){5}[0-9A-F]{2}"));

    const std::string guid = getGuid();
    EXPECT_EQ(getGuid(), guid);
    EXPECT_NE(getGuid(platform), guid);

#if defined(__x86_64__)
    EXPECT_THAT(support::readFile("/proc/cpuinfo"), testing::HasSubstr("vendor_id\t: " + getCpuVendor() + "\n"));
    EXPECT_THAT(getCpuId(), MatchesRegex("[0-9A-F]{16}"));
    EXPECT_EQ(getCpuIdEx(), getCpuVendor() + "__" + getCpuBrand() + "__" + getCpuId());
#endif
}

/// A step that the test holds a thread in: only the first thread that enters it, and never in a child. Never
/// destroyed: a child's copy of its condition has the parent's waiter.
class HeldStep {
public:
    static HeldStep& instance() {
        static auto* const step = new HeldStep;
        return *step;
    }

    void enter() { m_held.holdIf(getpid() == m_process); }
    bool awaitHeld() { return m_held.awaitHeld(std::chrono::seconds(20)); }
    void release() { m_held.release(); }

private:
    const pid_t m_process = getpid();
    support::HeldThread m_held;
};

// A text of this machine is read under no lock, so a fork while a thread is halfway through reading one returns at
// once, and the child, which never sees that read end, reads the text itself.
TEST(MachineInfo, AForkWhileAThreadReadsATextWaitsForNothingAndTheChildReadsItAgain) {
    if (!support::kForkWithThreadsIsChecked) {
        GTEST_SKIP() << "the sanitizers do not follow a fork of a process with threads";
    }
    setForkWindowHandler([](ForkWindow window) {
        if (window == ForkWindow::MachineText) {
            HeldStep::instance().enter();
        }
    });
    const std::string expected = LinuxPlatform().hostName();
    std::thread reader([] { static_cast<void>(getHostName()); });
    ASSERT_TRUE(HeldStep::instance().awaitHeld());
    std::mutex mutex;
    std::condition_variable changed;
    pid_t child = 0;
    std::thread forker([&] {
        const pid_t forked = support::forkChild([&expected] { return getHostName() == expected; });
        const std::lock_guard lock(mutex);
        child = forked;
        changed.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return child != 0; }))
            << "the fork waited for the thread that reads";
    }
    HeldStep::instance().release();
    forker.join();
    reader.join();
    setForkWindowHandler(nullptr);
    EXPECT_TRUE(support::endsWithin(child, std::chrono::seconds(20)));
    EXPECT_EQ(getHostName(), expected);
}

} // namespace
} // namespace utils
