// Arduino's Server: a network library's listening side, a Print that writes to every client.
#pragma once
#include "arduino/print.h"

class Server : public Print {
 public:
  virtual void begin() = 0;
};
