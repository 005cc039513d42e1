#pragma once
// System notifications on Linux: freedesktop notifications through libnotify. A notification's
// default action (a click on its body) calls back with the activation token the notification
// server handed over, so the window raised in answer is allowed to take the focus on Wayland.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace axo::platforma {

class Powiadomienia {
 public:
  // `na_klikniecie` runs on the event-loop thread with the activation token ("" when the server
  // gave none).
  explicit Powiadomienia(std::function<void(const std::string& token)> na_klikniecie);
  ~Powiadomienia();
  Powiadomienia(const Powiadomienia&) = delete;
  Powiadomienia& operator=(const Powiadomienia&) = delete;

  // Event-loop thread only. Gives the error text of the notification service, or nothing when
  // the notification was shown.
  std::optional<std::string> pokaz(std::string_view tytul, std::string_view tresc);

 private:
  struct Stan;
  Stan* stan_;  // shared with the notifications still on screen; freed by the last of them
};

}  // namespace axo::platforma
