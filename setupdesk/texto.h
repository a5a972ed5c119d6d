// Small text helpers of the configuration manager's forms.
#pragma once

#include <string>
#include <string_view>

namespace orva::setupdesk {

// Without the blanks (spaces and tabs) around it.
inline std::string recortar(std::string_view t) {
  auto inicio = t.find_first_not_of(" \t");
  if (inicio == std::string_view::npos) return {};
  auto fin = t.find_last_not_of(" \t");
  return std::string(t.substr(inicio, fin - inicio + 1));
}

inline bool soloCifras(std::string_view t) {
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace orva::setupdesk
