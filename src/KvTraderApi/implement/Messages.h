#pragma once

// The documents that the API object writes and reads by hand: the envelope of every request, login and logout.

#include "KvError.h"
#include "bson/BSONObj.h"

#include <string>
#include <string_view>

namespace kvi {

/// The server takes one method for all trading requests; this names the real one and who is calling.
bson::BSONObj makeEnvelope(std::string_view method, const bson::BSONObj& params, std::string_view userName,
                           std::string_view mac);

/// The unsalted SHA-1 that the server expects, in lower-case hexadecimal. It logs a user in as well as the password
/// does, so neither it nor a request that holds it may be logged.
std::string hashPassword(std::string_view password);

bson::BSONObj makeLoginRequest(std::string_view userName, std::string_view password, std::string_view mac);
bson::BSONObj makeLogoutRequest(std::string_view userName, std::string_view password);

/// Why a login did not go through; never a success. `errorInfo` is not empty.
KvError loginFailure(const bson::BSONObj& errorInfo);

/// The server's verdict. A reply without "result" is a success.
/// @{
KvError loginVerdict(const bson::BSONObj& reply);
KvError logoutVerdict(const bson::BSONObj& reply);
/// @}

/// Empty when the reply has none.
std::string getSessionTag(const bson::BSONObj& reply);

/// These leave the target alone and return false unless the field is there and of the right kind.
/// @{
bool getErrorId(const bson::BSONObj& error, int& id);
bool getStringField(std::string& text, const bson::BSONObj& object, std::string_view name);
/// @}

} // namespace kvi
