// The state of a form's controls as the form model keeps it and the view shows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orva::editor {

struct Texto {
  std::string Text;
  bool Enabled = true;
  std::size_t MaxLength = 0;  // 0: no limit
};

struct Casilla {
  std::string Caption;
  bool Value = false;
  bool Enabled = true;
};

struct Boton {
  std::string Caption;
  bool Enabled = true;
};

struct Listado {
  std::vector<std::string> items;
  int ListIndex = -1;  // -1: nothing selected
  bool Enabled = true;
  std::string Text() const {
    return ListIndex >= 0 && static_cast<std::size_t>(ListIndex) < items.size()
               ? items[static_cast<std::size_t>(ListIndex)]
               : std::string();
  }
};

// Key codes the key handlers look at.
inline constexpr int vbKeyBack = 8;
inline constexpr int vbKeyReturn = 13;

}  // namespace orva::editor
