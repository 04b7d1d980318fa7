/*
 * Turns a server record into a query target: the forms to ask it in under the query setting, its
 * host and port split from its address, and the challenge it last gave, plus the "host:port"
 * sender text its replies carry.
 */
#include "querytarget.h"

#include "core/address.h"
#include "core/serverentry.h"
#include "store/settings.h"

namespace orvane {

AskedForms formsToAsk(int queryDialect, const ServerEntry& entry) {
    switch (queryDialect) {
    case QUERY_LEGACY_ONLY:
        return {true, false};
    case QUERY_STEAM_ONLY:
        return {false, true};
    default:
        // With no recorded form both go out, and the socket a reply arrives on tells which form
        // the server answered in.
        if (!entry.answeredForm)
            return {true, true};
        return {*entry.answeredForm == QueryForm::Legacy, *entry.answeredForm == QueryForm::Steam};
    }
}

std::optional<QueryTarget> targetOfServer(const ServerEntry& entry, int queryDialect) {
    if (entry.address.empty() || entry.address.size() > ADDRESS_READ_MAX)
        return std::nullopt;
    QueryTarget target{entry.address};
    target.port = splitHostPort(target.host);
    target.forms = formsToAsk(queryDialect, entry);
    target.challenge = entry.challenge;
    return target;
}

std::string senderOfTarget(const QueryTarget& target) {
    // The port as the socket sends to it.
    return target.host + ':' + std::to_string(static_cast<std::uint16_t>(target.port));
}

} // namespace orvane
