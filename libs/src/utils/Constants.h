#pragma once

namespace utils {

/// The persistent request through which an RPC client reports every connection and every loss.
inline constexpr char kConnectMethod[] = "connect";

/// The request that makes an RPC client drop its connection.
inline constexpr char kDisconnectMethod[] = "disconnect";

/// The RPC method that wraps every request to the trading service.
inline constexpr char kFutureTradeMethod[] = "future_trade";

/// The RPC method of login and logout.
inline constexpr char kProxyMethod[] = "proxy";

/// Joins the parts of a record's key.
inline constexpr char kKeySeparator[] = "____";

} // namespace utils
