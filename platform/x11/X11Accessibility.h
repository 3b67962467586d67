#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/forms/Accessible.h"
#include "platform/forms/Display.h"
#include "platform/graphics/Types.h"

struct DBusConnection;
struct DBusMessage;
struct DBusWatch;
struct DBusTimeout;

namespace korvenel {

// What the bridge needs of its display: where the window's client area is on the screen, the
// application's name, and a way to hand the program what a client asks for (a node's action,
// the focus) as an event.
class TAtspiHost {
 public:
  virtual ~TAtspiHost() = default;
  virtual TPoint ClientOrigin() = 0;
  virtual const std::string& ApplicationName() const = 0;
  virtual void QueueRequest(TDisplayEvent Request) = 0;
};

// The window's accessible model spoken as AT-SPI over D-Bus on the accessibility bus, with
// libdbus and no thread: the display's loop polls the connection's descriptors beside the X
// connection and hands what is ready to Handle, which answers every request from the model.
// The application registers with the registry (Socket.Embed) once the bus has said its name;
// nothing ever waits for the bus, so one that is slow or gone costs the program nothing but
// the events it was not sent. Main thread only.
class TAtspiBridge {
 public:
  // Opens a connection to the bus at Address and starts registering; null when the address
  // names no bus that takes connections.
  static std::unique_ptr<TAtspiBridge> Connect(const std::string& Address, TAccessibleModel& Model,
                                               TAtspiHost& Host);
  ~TAtspiBridge();
  TAtspiBridge(const TAtspiBridge&) = delete;
  TAtspiBridge& operator=(const TAtspiBridge&) = delete;

  // Adds the descriptors to poll, and for what, to Fds.
  void AddPollFds(std::vector<pollfd>& Fds);
  // How long a poll may wait for the bridge's sake in milliseconds: -1 when for ever.
  int PollTimeout() const;
  // Handles what poll found on the descriptors AddPollFds added to Fds and the timeouts that
  // are due, then every message that came.
  void Handle(std::span<const pollfd> Fds);
  // The bus has gone: the bridge is to be destroyed.
  bool Lost() const { return FLost; }

  // Tells the clients of a change of node Index.
  void Changed(int32_t Index, TAccessibleChange Change);

 private:
  TAtspiBridge(DBusConnection* Connection, TAccessibleModel& Model, TAtspiHost& Host);
  struct TWatched {
    DBusWatch* Watch;
    size_t Slot;  // its place in the Fds of the last AddPollFds
  };
  struct TTimed {
    DBusTimeout* Timeout;
    std::chrono::steady_clock::time_point Due;
  };
  // libdbus's callbacks, in X11Accessibility.cpp.
  friend struct TAtspiCallbacks;

  void AddTimeout(DBusTimeout* Timeout);
  void RemoveTimeout(DBusTimeout* Timeout);
  void Registered(const char* UniqueName);

  void Dispatch();
  int Answer(DBusMessage* Message);
  void Send(DBusMessage* Message);
  void Signal(int32_t Index, const char* Interface, const char* Member, const char* Detail,
              int32_t Detail1, const std::string* Text);

  DBusConnection* FConnection;
  TAccessibleModel& FModel;
  TAtspiHost& FHost;
  std::string FUniqueName;
  int32_t FApplicationId = 0;
  bool FLost = false;
  std::vector<TWatched> FWatches;
  std::vector<TTimed> FTimeouts;
};

}  // namespace korvenel
