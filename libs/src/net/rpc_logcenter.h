#pragma once

#include "net/ParamBuilder.h"
#include "net/RPCClient.h"
#include "net/Stub.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

/// The stub of the log centre. It builds its requests straight into their package buffers.
///
/// Without a client every form fails at once, on the caller's thread, with the error object of 200000.
class rpc_logcenter_client {
public:
    explicit rpc_logcenter_client(RPCClientPtr client);
    virtual ~rpc_logcenter_client() = default;

    const RPCClientPtr& getClient() const { return m_client; }

    virtual std::string echo(const std::string& text) { return text; }
    virtual IRPCParamBuilderPtr createParamBuilder() { return net::createParamBuilder(); }

    /// The transport, which an owner may replace. These need a client. The builder is null for "connect" and
    /// "disconnect", which send nothing.
    /// @{
    virtual bson::BSONObj callWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder, int compression);
    virtual void asyncCallWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder, RPCCallback callback,
                                      int compression);
    virtual bson::BSONObj callPersistentWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder,
                                                    RPCCallback callback, std::int64_t& sequence);
    virtual std::int64_t asyncCallPersistentWithBuilder(std::string_view method, const IRPCParamBuilderPtr& builder,
                                                        RPCCallback callback);
    /// @}

    virtual void connect(bson::BSONObj* errorInfo);
    /// The completion runs again at every later connection and loss.
    virtual void connect(const ConnectCompletion& completion);
    virtual void on_connect(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                            const ConnectCompletion& completion);

    virtual void disconnect(bool& success, bson::BSONObj* errorInfo);
    virtual void disconnect(const SuccessCompletion& completion);
    virtual void on_disconnect(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                               const SuccessCompletion& completion);

    virtual void writeLog(std::string_view serviceTag, std::string_view content, std::string_view typeID,
                          std::string_view logLevel, bool& success, bson::BSONObj* errorInfo, int compression);
    /// This form and its reply handler count their bytes in the engine's traffic counter.
    virtual void writeLog(std::string_view serviceTag, std::string_view content, std::string_view typeID,
                          std::string_view logLevel, const SuccessCompletion& completion, int compression);
    virtual void on_writeLog(const bson::BSONObj& result, const bson::BSONObj& error, bool first,
                             const SuccessCompletion& completion);

private:
    RPCClient& requireClient() const;
    IRPCParamBuilderPtr buildWriteLog(std::string_view serviceTag, std::string_view content, std::string_view typeID,
                                      std::string_view logLevel);

    const RPCClientPtr m_client;
};

} // namespace net
