#pragma once

#include "bson/BSONObjBuilder.h"
#include "net/Stub.h"
#include "records/GetField.h"
#include "records/NestedRecords.h"
#include "utils/PQError.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>

namespace net {
class RPCClient;
}

namespace pqservice {

/// All the behaviour of a generated stub: the transport, and the patterns that its remote methods and pushes follow.
///
/// A remote method has three operations.
/// - The *blocking form* waits for the reply and reads its fields into the caller's variables; an absent field leaves
///   its variable alone. A failed call is stored in `*errorInfo`, if that is given. An unreadable reply throws.
/// - The *asynchronous form* returns at once. Its callback, which may be empty, runs once on the client's strand.
/// - The *reply handler* reads the fields for that callback. An unreadable reply becomes its error information.
///
/// Error information is empty when the call itself went through; a refusal by the server is then in the reply's "error"
/// field. Without a client every call fails with "not connected", on the caller's thread.
///
/// Completions and the push handler point at the stub: close the client before destroying it.
class ServiceStub {
public:
    ServiceStub() = default;
    ServiceStub(const ServiceStub&) = delete;
    ServiceStub& operator=(const ServiceStub&) = delete;
    virtual ~ServiceStub() = default;

    /// The transport, which a derived class may replace. These need a client, and behave like its operations.
    /// @{
    virtual bson::BSONObj call(std::string_view method, const bson::BSONObj& params, int compression);
    virtual void asyncCall(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion,
                           int compression);
    virtual bson::BSONObj callPersistent(std::string_view method, const bson::BSONObj& params,
                                         net::RPCCallback completion, std::int64_t& requestId);
    virtual std::int64_t asyncCallPersistent(std::string_view method, const bson::BSONObj& params,
                                             net::RPCCallback completion);
    /// @}

    virtual void connect(bson::BSONObj* errorInfo);
    /// The callback runs again at every later loss and every new connection.
    virtual void connect(const net::ConnectCompletion& callback);
    virtual void on_connect(const bson::BSONObj& reply, const bson::BSONObj& errorInfo, bool first,
                            const net::ConnectCompletion& callback);

    virtual void disconnect(bool& success, bson::BSONObj* errorInfo);
    virtual void disconnect(const net::SuccessCompletion& callback);
    virtual void on_disconnect(const bson::BSONObj& reply, const bson::BSONObj& errorInfo, bool first,
                               const net::SuccessCompletion& callback);

    /// Has the client, if there is one, hand its pushes to `dispatchPush`. Call it before connecting.
    void installPushHandler();

    /// Reads a push and emits its signal on the calling thread. A push of an unknown name is dropped; an unreadable one
    /// throws.
    virtual void dispatchPush(std::string_view method, const bson::BSONObj& params) = 0;

    /// Set by the owner, and not changed while calls are made.
    std::shared_ptr<net::RPCClient> m_client;

protected:
    /// A reply field's name, and the caller's variable for it.
    template <class Value>
    struct Target {
        Target(std::string_view fieldName, Value& variable) : name(fieldName), value(variable) {}

        std::string_view name;
        Value& value;
    };

    /// The blocking form.
    template <class... Values>
    void invoke(std::string_view method, const bson::BSONObj& params, bson::BSONObj* errorInfo, int compression,
                Target<Values>... targets) {
        if (const auto reply = tryCall(method, params, errorInfo, compression)) {
            (getField(targets.name, targets.value, *reply), ...);
        }
    }

    /// The asynchronous form. The handler is called virtually, so that an override gets the reply.
    template <class Stub, class Callback>
    void invokeAsync(std::string_view method, const bson::BSONObj& params,
                     void (Stub::*handler)(const bson::BSONObj&, const bson::BSONObj&, bool, const Callback&),
                     const Callback& callback, int compression) {
        send(method, params, net::bindReplyHandler(static_cast<Stub*>(this), handler, callback), compression);
    }

    /// The reply handler. `names` are the reply fields behind the callback's arguments, all but the last.
    template <class... Arguments, class... Names>
    static void complete(std::string_view counter, const bson::BSONObj& reply, bson::BSONObj errorInfo,
                         const std::function<void(Arguments...)>& callback, Names... names) {
        countTraffic(counter, reply);
        auto values = defaults<Arguments...>();
        if (errorInfo.isEmpty()) {
            try {
                readFields(values, reply, names...);
            } catch (const std::exception&) {
                errorInfo = net::makeParseErrorBson();
            }
        }
        if (callback) {
            std::get<sizeof...(Names)>(values) = std::move(errorInfo);
            std::apply(callback, values);
        }
    }

    /// A push's handler. `names` are the fields behind the signal's arguments.
    template <template <class...> class Signal, class... Arguments, class... Options, class... Names>
    static void emit(Signal<void(Arguments...), Options...>& signal, const bson::BSONObj& params, Names... names) {
        auto values = defaults<Arguments...>();
        readFieldsAsTheyCome(values, params, names...);
        std::apply(signal, values);
    }

private:
    /// What a callback gets for fields that are absent or were not read.
    template <class... Arguments>
    static std::tuple<std::decay_t<Arguments>...> defaults() {
        return {defaultOf<std::decay_t<Arguments>>()...};
    }

    template <class Value>
    static Value defaultOf() {
        if constexpr (std::is_same_v<Value, int>) {
            return kUnsetInt;
        } else {
            return {};
        }
    }

    template <class Tuple, class... Names>
    static void readFields(Tuple& values, const bson::BSONObj& object, Names... names) {
        [&]<std::size_t... Index>(std::index_sequence<Index...>) {
            (getField(names, std::get<Index>(values), object), ...);
        }
        (std::index_sequence_for<Names...>());
    }

    /// `readFields` in one walk over the object, where the other looks each name up from the start. A name that names
    /// no element but holds a dot is still read as a path.
    template <class Tuple, class... Names>
    static void readFieldsAsTheyCome(Tuple& values, const bson::BSONObj& object, Names... names) {
        const std::array<std::string_view, sizeof...(Names)> wanted{names...};
        std::array<bool, sizeof...(Names)> found{};
        [&]<std::size_t... Index>(std::index_sequence<Index...>) {
            for (const bson::BSONElement element : object) {
                // The first element of a name is the one read, as a look-up would find it.
                (void)((!found[Index] && element.fieldName() == wanted[Index] &&
                        (found[Index] = true, readValue(element, std::get<Index>(values)), true)) ||
                       ...);
            }
            ((found[Index] || wanted[Index].find('.') == std::string_view::npos ||
              getField(wanted[Index], std::get<Index>(values), object)),
             ...);
        }
        (std::index_sequence_for<Names...>());
    }

    /// The reply, or nothing after storing the failure.
    std::optional<bson::BSONObj> tryCall(std::string_view method, const bson::BSONObj& params, bson::BSONObj* errorInfo,
                                         int compression);
    void send(std::string_view method, const bson::BSONObj& params, net::RPCCallback completion, int compression);

    /// Without a client, completes the call as failed and returns false.
    bool requireClient(const net::RPCCallback& completion) const;

    static void countTraffic(std::string_view counter, const bson::BSONObj& object);
};

} // namespace pqservice
