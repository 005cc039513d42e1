#pragma once
// The local core's assistant: a small deterministic responder that answers in Polish. It knows
// the cursor helper's three instructions (summarise, translate, propose a reply) and works on
// the text between the data markers; anything else gets a short conversational answer.

#include <string>
#include <string_view>

namespace axo::rdzen {

std::string odpowiedz_asystenta(std::string_view wiadomosc);

}  // namespace axo::rdzen
