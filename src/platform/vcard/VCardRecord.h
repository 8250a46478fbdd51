#pragma once

#include <map>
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

// The IM attributes (X-AIM, X-JABBER, …) and the services they stand for.
const std::map<std::string, const char*>& imServices();

// The multi-value property an attribute of a card belongs to (TEL, EMAIL, URL, ADR, the IM
// attributes), or nothing.
std::optional<PersonProperty> multiValuePropertyOf(const std::string& attributeName);

// The person a contact of the address book holds. Entries without an identifier of ours
// get one past the largest in use, in their order, so that repeated reads agree.
PersonRecord personFromContact(EContact* contact);

// The contact's picture: inline, or read from the file the address book keeps it in.
std::optional<std::string> photoBytesOf(EContact* contact);

// Writes the person into the contact through libebook's setters (never as vCard text), so
// that the contact holds exactly the person's values. What the record does not model (the
// uid, categories, other apps' properties) stays as it was. Entries keep their identifiers
// in kEntryIdParameter; an entry that is unchanged keeps its attribute as it was, with the
// parameters other programs added to it.
void writePersonIntoContact(const PersonRecord& person, EContact* contact);

// Every person of a file of vCards, in file order; nothing when the text holds no vCard.
std::vector<PersonRecord> personsFromVCards(std::string_view text);

}  // namespace zarvel::platform::vcard
