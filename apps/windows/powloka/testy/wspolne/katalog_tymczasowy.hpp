#pragma once
// A fresh directory under the system's temporary folder, removed with everything in it when the
// test is done.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace axo::testy {

class KatalogTymczasowy {
 public:
  explicit KatalogTymczasowy(const std::string& przedrostek) {
    std::string wzor =
        (std::filesystem::temp_directory_path() / (przedrostek + "-XXXXXX")).string();
    sciezka_ = mkdtemp(wzor.data());
  }
  KatalogTymczasowy(const KatalogTymczasowy&) = delete;
  KatalogTymczasowy& operator=(const KatalogTymczasowy&) = delete;
  ~KatalogTymczasowy() {
    std::error_code pominiety;
    std::filesystem::remove_all(sciezka_, pominiety);
  }
  const std::filesystem::path& sciezka() const { return sciezka_; }

 private:
  std::filesystem::path sciezka_;
};

}  // namespace axo::testy
