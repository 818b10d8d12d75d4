/*
 * Declares an interface for opening a web address, one implementation that hands it to SDL and one
 * that only lists it in call order.
 */
#pragma once
// Opens pages outside the app.

#include <string>
#include <vector>

namespace quillo {

class Browser {
 public:
  virtual ~Browser() = default;
  virtual void open_url(const std::string& url) = 0;
};

class SdlBrowser : public Browser {
 public:
  void open_url(const std::string& url) override;
};

class RecordedBrowser : public Browser {
 public:
  void open_url(const std::string& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

}  // namespace quillo
