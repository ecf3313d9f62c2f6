// What a first start would otherwise build once, the library builds as it loads, so that no fork can catch a start
// halfway through building it: a start enters neither the making of the engine nor a registration of records.

#include "utils/ForkSafeMutex.h"

#include <atomic>
#include <memory>

#include <KvTraderApi.h>
#include <gtest/gtest.h>

namespace {

std::atomic<int> g_entered = 0;

class Quiet final : public kvi::KvTraderApiCallback {};

TEST(BuiltAtLoad, AFirstStartEntersNoOnceOnlyStep) {
    utils::setForkWindowHandler([](utils::ForkWindow window) {
        if (window == utils::ForkWindow::EngineMade || window == utils::ForkWindow::Registration) {
            g_entered |= 1 << static_cast<int>(window);
        }
    });
    Quiet callback;
    const std::unique_ptr<kvi::KvTraderApi> api(kvi::KvTraderApi::createKvTraderApi("127.0.0.1:1"));
    api->setCallback(&callback);
    EXPECT_TRUE(api->init());
    utils::setForkWindowHandler(nullptr);
    EXPECT_EQ(g_entered, 0);
}

} // namespace
