/*
 * Finds the handler for a server's request by function name, runs it on the calling thread and
 * sends its outcome back under the request's sequence number, with a status that tells a returned
 * object from a thrown one.
 */
#include "net/RPCRequestProcessor.h"

#include "bson/BSONObjBuilder.h"
#include "net/RPCConnection.h"
#include "utils/Gbk.h"
#include "utils/PQError.h"

namespace net {
namespace {

/// Inside a catch block.
bson::BSONObj currentErrorObject() {
    try {
        // Rethrowing lets one place sort the exception by type; with none in flight, this would
        // terminate the program.
        throw;
    } catch (const utils::PQError& error) {
        return error.toBSON();
    } catch (const bson::BSONObj& error) {
        return error;
    } catch (...) {
        return utils::makeErrorObj(utils::gbk<"未知错误">());
    }
}

} // namespace

void RPCRequestProcessor::serve(std::string_view function, const bson::BSONObj& params, std::int64_t sequence,
                                RPCConnection& connection) {
    const auto answer = [&](const bson::BSONObj& object, int status) {
        const auto body = bson::BSONObjBuilder().append("params", object).append("status", status).obj();
        sendRpcPackage(connection, body, sequence, Compression::kNone);
    };

    // Held until the handler has returned and its answer is sent: requests can run side by side,
    // but a handler must not lock this mutex itself.
    const std::shared_lock lock(m_requestHandlersMutex);
    const auto handler = m_requestHandlers.find(function);
    if (handler == m_requestHandlers.end()) {
        if (sequence != 0) {
            answer(utils::makeErrorObj(utils::kErrorHandlerNotFound), kStatusError);
        }
        return;
    }
    try {
        if (const bson::BSONObj result = handler->second(params, sequence, connection); !result.isEmpty()) {
            answer(result, kStatusOk);
        }
    } catch (...) {
        answer(currentErrorObject(), kStatusError);
    }
}

} // namespace net
