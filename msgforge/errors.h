// How msgforge reports a failure. Both message objects report the same way: with RaiseErr
// true the call fails with msgforge::Error (number and description) and goes no further;
// with RaiseErr false the caller's Error event fires with number and description and the
// call goes on with its next step. Misuse that the objects cannot go on from (a bit number
// outside 1-128, an index outside the lists) fails with std::out_of_range; malformed token
// records fail with std::invalid_argument. None of those fire the event.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace msgforge {

// Error numbers; each object's description texts sit beside its code.
enum ErrorNumber : int16_t {
  // "Illegal value for ISO Field, Bit #<bit>."; tokens: "Illegal value for Token #<id>."
  errIllegalValue = 90,
  // "Message too short for ISO Field, Bit #<bit>."; tokens: "Token buffer too short."
  errMessageTooShort = 95,
  errFieldNotDefined = 96,   // "ISO Field for Bit #<bit> not defined."
  errInvalidFormat = 97,     // "Invalid Field format (Bit#<bit>, selected format #<fmt>)."
  errInvalidBit = 98,        // "Invalid Bit number (Bit #<bit>)."
  errFormatNotDefined = 99,  // "ISO Format for Bit #<bit> not defined."
  errTokenNotExist = 197,    // "Token does not exist."
  errIndexOutOfBound = 198,  // "Index out of bound."
  errTokenExists = 199,      // "Token already exist."
  errTokensFull = 200,       // "Cannot add a new token, MAX_TOKENS=300."
  errBufferNotExist = 297,   // "Buffer does not exist."
  errBufferExists = 299,     // "Buffer already exist."
  errBuffersFull = 300,      // "Cannot add a new buffer, MAX_TOKENS=300."
};

// A reported error that aborted the call because RaiseErr was true.
class Error : public std::runtime_error {
 public:
  Error(int16_t number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  int16_t number() const noexcept { return number_; }
  std::string description() const { return what(); }

 private:
  int16_t number_;
};

// The Error event: number and description by reference, as the component always offered
// them; changing them has no effect on the call.
using ErrorEvent = std::function<void(int16_t& ErrNumber, std::string& ErrDescription)>;

namespace detail {

// The one place where a report becomes an exception or an event.
class Reporter {
 public:
  explicit Reporter(bool raiseErr) : raiseErr_(raiseErr) {}
  bool raiseErr() const noexcept { return raiseErr_; }
  void setRaiseErr(bool value) noexcept { raiseErr_ = value; }
  void setHandler(ErrorEvent handler) { handler_ = std::move(handler); }
  // Throws msgforge::Error when RaiseErr is true; otherwise fires the event and returns.
  void report(int16_t number, std::string description) const;

 private:
  bool raiseErr_;
  ErrorEvent handler_;
};

}  // namespace detail
}  // namespace msgforge
