/*
 * Throws msgforge::Error under RaiseErr; otherwise calls the Error handler, if one is set.
 */
#include "msgforge/errors.h"

namespace msgforge::detail {

void Reporter::report(int16_t number, std::string description) const {
  if (raiseErr_) throw Error(number, description);
  if (handler_) handler_(number, description);
}

}  // namespace msgforge::detail
