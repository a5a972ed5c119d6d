// The state of a form's controls as the form models keep it and the views show it.
#pragma once

#include <string>
#include <vector>

namespace orva::setupdesk {

struct Etiqueta {
  std::string Caption;
};

struct Boton {
  std::string Caption;
  bool Enabled = true;
};

struct Texto {
  std::string Text;
  bool Enabled = true;
  int MaxLength = 0;  // 0: no limit
};

// Check box or option button.
struct Opcion {
  std::string Caption;
  bool Value = false;
  bool Enabled = true;
};

// Combo box or list: its items, each with a data value, and the selected index (-1: none).
struct Lista {
  struct Item {
    std::string texto;
    long dato = 0;
  };
  std::vector<Item> items;
  int ListIndex = -1;
  bool Enabled = true;
  std::string Text;  // editable combo: what is typed

  void AddItem(std::string texto, long dato = 0) { items.push_back({std::move(texto), dato}); }
  void Clear() {
    items.clear();
    ListIndex = -1;
  }
  int ListCount() const { return static_cast<int>(items.size()); }
  bool haySeleccion() const { return ListIndex >= 0 && ListIndex < ListCount(); }
  const Item* seleccionado() const { return haySeleccion() ? &items[ListIndex] : nullptr; }
  void RemoveItem(int i) {
    items.erase(items.begin() + i);
    if (ListIndex == i) {
      ListIndex = -1;
    } else if (ListIndex > i) {
      --ListIndex;
    }
  }
};

// Frame: its caption and whether the controls in it can be used.
struct Marco {
  std::string Caption;
  bool Enabled = true;
};

// The keys a key-press handler sees (as the platform's character codes).
inline constexpr int kBackspace = 8;
inline constexpr int kEnter = 13;

// Digits, Backspace and Enter pass; any other key is dropped (0).
inline int soloDigitos(int tecla) {
  return (tecla >= '0' && tecla <= '9') || tecla == kBackspace || tecla == kEnter ? tecla : 0;
}

}  // namespace orva::setupdesk
