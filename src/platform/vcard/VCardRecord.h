#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AddressBookRecord.h"

typedef struct _EContact EContact;

namespace zarvel::platform::vcard {

// The parameter that keeps an entry's identifier on its vCard attribute (TEL, EMAIL, URL,
// ADR, the IM attributes), so that an identifier the page read names the same entry later.
inline constexpr const char* kEntryIdParameter = "X-ZARVEL-ID";

// The label of an entry from its vCard TYPE parameters: HOME, WORK, CELL, PAGER, OTHER,
// HOME+FAX, WORK+FAX map onto the record's labels; VOICE, PREF and INTERNET say nothing;
// any other word is kept as a custom label.
std::optional<std::string> labelOfTypes(const std::vector<std::string>& types);

// The person a contact of the address book holds. Entries without an identifier of ours
// get one past the largest in use, in their order, so that repeated reads agree.
PersonRecord personFromContact(EContact* contact);

// Every person of a file of vCards, in file order; nothing when the text holds no vCard.
std::vector<PersonRecord> personsFromVCards(std::string_view text);

}  // namespace zarvel::platform::vcard
