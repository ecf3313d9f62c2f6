// Which updates of an order command reach `onRtnOrder`, and when.
//
// The server may push a command's status before it answers createCommand, and it pushes the commands of other sessions
// too. So an update is held back until the application has learnt the id from `onOrder`, which for somebody else's
// command is never.

#include "implement/Convert.h"
#include "implement/KvTraderApiImp.h"
#include "net/RPCClient.h"

#include <cassert>

namespace kvi {
namespace {

bool hasEnded(const COrderInfo& update) {
    return update.m_eStatus >= COMMAND_FINISHED;
}

} // namespace

void KvTraderApiImplement::assertOnStrand() const {
    assert(m_client && m_client->getStrand()->isCurrent());
}

void KvTraderApiImplement::onPushed(const pqservice::COrderCommand& command) {
    assertOnStrand();
    rememberStatus(command);
    const auto update = converted<COrderInfo>(command);
    const auto reported = m_mapReportedCommands.find(command.m_nID);
    if (reported == m_mapReportedCommands.end()) {
        m_mapPendingOrders.insert_or_assign(command.m_nID, update);
        return;
    }
    if (hasEnded(update)) {
        m_mapReportedCommands.erase(reported);
    }
    notify(&KvTraderApiCallback::onRtnOrder, &update);
}

void KvTraderApiImplement::onListedAtLogin(const pqservice::COrderCommand& command) {
    assertOnStrand();
    rememberStatus(command);
    if (const auto update = converted<COrderInfo>(command); !hasEnded(update)) {
        m_mapReportedCommands[command.m_nID] = 1;
        notify(&KvTraderApiCallback::onRtnOrder, &update);
    }
}

void KvTraderApiImplement::startReporting(int commandId) {
    assertOnStrand();
    const auto heldBack = m_mapPendingOrders.extract(commandId);
    if (!heldBack || !hasEnded(heldBack.mapped())) {
        m_mapReportedCommands[commandId] = 1;
    }
    if (heldBack) {
        notify(&KvTraderApiCallback::onRtnOrder, &heldBack.mapped());
    }
}

void KvTraderApiImplement::rememberStatus(const pqservice::COrderCommand& command) {
    const std::lock_guard lock(m_commandStatusMutex);
    m_mapCommandStatus[command.m_nID] = {command.m_eStatus, command.m_eTradeType};
}

} // namespace kvi
