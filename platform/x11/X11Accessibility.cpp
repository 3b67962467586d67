#include "platform/x11/X11Accessibility.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace korvenel {

namespace {

// The names AT-SPI gives its objects, interfaces and the registry.
constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* nodePathPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* cachePath = "/org/a11y/atspi/cache";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* applicationInterface = "org.a11y.atspi.Application";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* actionInterface = "org.a11y.atspi.Action";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* objectEvents = "org.a11y.atspi.Event.Object";
constexpr const char* windowEvents = "org.a11y.atspi.Event.Window";

// What the bridge keeps queued for a bus that does not read: beyond it, events are dropped
// rather than held, so that a stalled bus costs memory for a handful of them at most.
constexpr long outgoingLimit = 256 * 1024;

// The application's own node, above the window (node 0).
constexpr int32_t applicationNode = -1;

// AT-SPI's numbers (atspi-constants.h).
enum TAtspiRole : uint32_t {
  RoleFrame = 23,
  RoleImage = 27,
  RoleLabel = 29,
  RolePushButton = 43,
  RoleApplication = 75,
};
enum TAtspiState : uint32_t {
  StateActive = 1,
  StateEnabled = 8,
  StateFocusable = 11,
  StateFocused = 12,
  StateSensitive = 24,
  StateShowing = 25,
  StateVisible = 30,
};
enum TAtspiCoords : uint32_t { CoordsScreen = 0, CoordsWindow = 1, CoordsParent = 2 };
enum TAtspiLayer : uint32_t { LayerWidget = 3, LayerWindow = 7 };

uint32_t RoleNumber(TAccessibleRole Role) {
  switch (Role) {
    case TAccessibleRole::Window:
      return RoleFrame;
    case TAccessibleRole::Label:
      return RoleLabel;
    case TAccessibleRole::Image:
      return RoleImage;
    case TAccessibleRole::PushButton:
      return RolePushButton;
    default:
      return 0;
  }
}

const char* RoleName(uint32_t Role) {
  switch (Role) {
    case RoleFrame:
      return "frame";
    case RoleImage:
      return "image";
    case RoleLabel:
      return "label";
    case RolePushButton:
      return "push button";
    case RoleApplication:
      return "application";
    default:
      return "invalid";
  }
}

// The node a path names: the application, the window (0) or a control; -2 for none.
int32_t NodeOfPath(std::string_view Path, int32_t Count) {
  if (Path == rootPath) return applicationNode;
  if (!Path.starts_with(nodePathPrefix)) return -2;
  Path.remove_prefix(std::strlen(nodePathPrefix));
  if (Path.empty() || Path.size() > 6) return -2;
  int32_t index = 0;
  for (char digit : Path) {
    if (digit < '0' || digit > '9') return -2;
    index = index * 10 + (digit - '0');
  }
  return index < Count ? index : -2;
}

std::string PathOfNode(int32_t Index) {
  return Index == applicationNode ? rootPath : nodePathPrefix + std::to_string(Index);
}

// Appending to a message, each as its D-Bus type.
void AppendString(DBusMessageIter* Iter, const std::string& Text) {
  const char* chars = Text.c_str();
  dbus_message_iter_append_basic(Iter, DBUS_TYPE_STRING, &chars);
}
void AppendInt(DBusMessageIter* Iter, int32_t Value) {
  dbus_message_iter_append_basic(Iter, DBUS_TYPE_INT32, &Value);
}
void AppendUint(DBusMessageIter* Iter, uint32_t Value) {
  dbus_message_iter_append_basic(Iter, DBUS_TYPE_UINT32, &Value);
}
void AppendBool(DBusMessageIter* Iter, bool Value) {
  const dbus_bool_t value = Value ? TRUE : FALSE;
  dbus_message_iter_append_basic(Iter, DBUS_TYPE_BOOLEAN, &value);
}
// An object reference, (so): the bus name that has it and its path.
void AppendReference(DBusMessageIter* Iter, const std::string& Name, const std::string& Path) {
  DBusMessageIter inner;
  dbus_message_iter_open_container(Iter, DBUS_TYPE_STRUCT, nullptr, &inner);
  AppendString(&inner, Name);
  const char* path = Path.c_str();
  dbus_message_iter_append_basic(&inner, DBUS_TYPE_OBJECT_PATH, &path);
  dbus_message_iter_close_container(Iter, &inner);
}
void AppendInts(DBusMessageIter* Iter, std::initializer_list<int32_t> Values) {
  DBusMessageIter inner;
  dbus_message_iter_open_container(Iter, DBUS_TYPE_STRUCT, nullptr, &inner);
  for (int32_t value : Values)
    AppendInt(&inner, value);
  dbus_message_iter_close_container(Iter, &inner);
}
void AppendStrings(DBusMessageIter* Iter, const std::vector<const char*>& Texts) {
  DBusMessageIter inner;
  dbus_message_iter_open_container(Iter, DBUS_TYPE_ARRAY, "s", &inner);
  for (const char* text : Texts)
    dbus_message_iter_append_basic(&inner, DBUS_TYPE_STRING, &text);
  dbus_message_iter_close_container(Iter, &inner);
}
// An empty array of Signature's elements.
void AppendEmpty(DBusMessageIter* Iter, const char* Signature) {
  DBusMessageIter inner;
  dbus_message_iter_open_container(Iter, DBUS_TYPE_ARRAY, Signature, &inner);
  dbus_message_iter_close_container(Iter, &inner);
}

uint32_t StateBits(const TAccessibleStates& States, uint32_t& High) {
  uint64_t bits = 0;
  const auto set = [&bits](bool On, uint32_t State) {
    if (On) bits |= uint64_t{1} << State;
  };
  set(States.Enabled, StateEnabled);
  set(States.Enabled, StateSensitive);
  set(States.Showing, StateShowing);
  set(States.Showing, StateVisible);
  set(States.Focusable, StateFocusable);
  set(States.Focused, StateFocused);
  set(States.Active, StateActive);
  High = static_cast<uint32_t>(bits >> 32);
  return static_cast<uint32_t>(bits);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connecting
// ---------------------------------------------------------------------------------------------

// libdbus's callbacks: the watches and timeouts the loop polls, the messages that come, the
// bus's answer to Hello.
struct TAtspiCallbacks {
  static TAtspiBridge& Of(void* Data) { return *static_cast<TAtspiBridge*>(Data); }
  static dbus_bool_t AddWatch(DBusWatch* Watch, void* Data) {
    Of(Data).FWatches.push_back({Watch, 0});
    return TRUE;
  }
  static void RemoveWatch(DBusWatch* Watch, void* Data) {
    std::erase_if(Of(Data).FWatches, [Watch](const TAtspiBridge::TWatched& Watched) {
      return Watched.Watch == Watch;
    });
  }
  static dbus_bool_t AddTimeout(DBusTimeout* Timeout, void* Data) {
    Of(Data).AddTimeout(Timeout);
    return TRUE;
  }
  static void RemoveTimeout(DBusTimeout* Timeout, void* Data) { Of(Data).RemoveTimeout(Timeout); }
  static void ToggleTimeout(DBusTimeout* Timeout, void* Data) {
    Of(Data).RemoveTimeout(Timeout);
    Of(Data).AddTimeout(Timeout);
  }
  static DBusHandlerResult OnMessage(DBusConnection*, DBusMessage* Message, void* Data) {
    return static_cast<DBusHandlerResult>(Of(Data).Answer(Message));
  }
  static void OnHello(DBusPendingCall* Pending, void* Data) {
    DBusMessage* reply = dbus_pending_call_steal_reply(Pending);
    const char* name = nullptr;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
      Of(Data).Registered(name);
    if (reply) dbus_message_unref(reply);
  }
};

// The connection is made at once (a local socket); its authentication and the bus's Hello go
// on in the loop, which sends the registration when the bus has answered with the
// application's name.
std::unique_ptr<TAtspiBridge> TAtspiBridge::Connect(const std::string& Address,
                                                    TAccessibleModel& Model, TAtspiHost& Host) {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(Address.c_str(), &error);
  dbus_error_free(&error);
  if (!connection) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  std::unique_ptr<TAtspiBridge> bridge(new TAtspiBridge(connection, Model, Host));
  DBusMessage* hello =
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
  DBusPendingCall* pending = nullptr;
  const bool sent =
      hello && dbus_connection_send_with_reply(connection, hello, &pending, DBUS_TIMEOUT_INFINITE);
  if (hello) dbus_message_unref(hello);
  if (!sent || !pending) return nullptr;
  dbus_pending_call_set_notify(pending, TAtspiCallbacks::OnHello, bridge.get(), nullptr);
  dbus_pending_call_unref(pending);
  return bridge;
}

TAtspiBridge::TAtspiBridge(DBusConnection* Connection, TAccessibleModel& Model, TAtspiHost& Host)
    : FConnection(Connection), FModel(Model), FHost(Host) {
  using T = TAtspiCallbacks;
  dbus_connection_set_watch_functions(FConnection, T::AddWatch, T::RemoveWatch, nullptr, this,
                                      nullptr);
  dbus_connection_set_timeout_functions(FConnection, T::AddTimeout, T::RemoveTimeout,
                                        T::ToggleTimeout, this, nullptr);
  dbus_connection_add_filter(FConnection, T::OnMessage, this, nullptr);
}

TAtspiBridge::~TAtspiBridge() {
  dbus_connection_remove_filter(FConnection, TAtspiCallbacks::OnMessage, this);
  dbus_connection_close(FConnection);
  dbus_connection_set_watch_functions(FConnection, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_set_timeout_functions(FConnection, nullptr, nullptr, nullptr, nullptr, nullptr);
  dbus_connection_unref(FConnection);
}

// The bus has named the connection; the application then embeds itself in the registry's
// desktop, which tells the clients that listen that it is there.
void TAtspiBridge::Registered(const char* UniqueName) {
  FUniqueName = UniqueName;
  dbus_bus_set_unique_name(FConnection, UniqueName);
  DBusMessage* embed =
      dbus_message_new_method_call(registryName, rootPath, "org.a11y.atspi.Socket", "Embed");
  if (!embed) return;
  DBusMessageIter iter;
  dbus_message_iter_init_append(embed, &iter);
  AppendReference(&iter, FUniqueName, rootPath);
  // Its answer, the desktop's reference, is not needed: the desktop's path is AT-SPI's.
  dbus_message_set_no_reply(embed, TRUE);
  Send(embed);
}

// ---------------------------------------------------------------------------------------------
// The loop's part
// ---------------------------------------------------------------------------------------------

void TAtspiBridge::AddTimeout(DBusTimeout* Timeout) {
  const auto due = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(dbus_timeout_get_interval(Timeout));
  FTimeouts.push_back({Timeout, due});
}

void TAtspiBridge::RemoveTimeout(DBusTimeout* Timeout) {
  std::erase_if(FTimeouts, [Timeout](const TTimed& Timed) { return Timed.Timeout == Timeout; });
}

// Messages already read (while sending, say) are answered before the loop sleeps.
void TAtspiBridge::AddPollFds(std::vector<pollfd>& Fds) {
  Dispatch();
  for (TWatched& watched : FWatches) {
    watched.Slot = Fds.size();
    const unsigned flags = dbus_watch_get_flags(watched.Watch);
    short events = 0;
    if (dbus_watch_get_enabled(watched.Watch)) {
      if (flags & DBUS_WATCH_READABLE) events |= POLLIN;
      if (flags & DBUS_WATCH_WRITABLE) events |= POLLOUT;
    }
    // A disabled watch still takes its slot, polled for nothing: poll ignores a negative fd.
    Fds.push_back({events ? dbus_watch_get_unix_fd(watched.Watch) : -1, events, 0});
  }
}

int TAtspiBridge::PollTimeout() const {
  int wait = -1;
  const auto now = std::chrono::steady_clock::now();
  for (const TTimed& timed : FTimeouts) {
    if (!dbus_timeout_get_enabled(timed.Timeout)) continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(timed.Due - now).count();
    const int ms = static_cast<int>(std::max<long long>(0, left));
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return wait;
}

void TAtspiBridge::Handle(std::span<const pollfd> Fds) {
  // Handling a watch may add or remove others: the ready ones are taken first.
  std::vector<std::pair<DBusWatch*, unsigned>> ready;
  for (const TWatched& watched : FWatches) {
    if (watched.Slot >= Fds.size() || Fds[watched.Slot].fd < 0) continue;
    const short revents = Fds[watched.Slot].revents;
    unsigned flags = 0;
    if (revents & POLLIN) flags |= DBUS_WATCH_READABLE;
    if (revents & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
    if (revents & POLLHUP) flags |= DBUS_WATCH_HANGUP;
    if (revents & (POLLERR | POLLNVAL)) flags |= DBUS_WATCH_ERROR;
    if (flags) ready.emplace_back(watched.Watch, flags);
  }
  for (const auto& [watch, flags] : ready)
    if (std::any_of(FWatches.begin(), FWatches.end(),
                    [w = watch](const TWatched& Watched) { return Watched.Watch == w; }))
      dbus_watch_handle(watch, flags);
  const auto now = std::chrono::steady_clock::now();
  std::vector<DBusTimeout*> due;
  for (const TTimed& timed : FTimeouts)
    if (dbus_timeout_get_enabled(timed.Timeout) && timed.Due <= now) due.push_back(timed.Timeout);
  for (DBusTimeout* timeout : due) {
    RemoveTimeout(timeout);
    AddTimeout(timeout);
    dbus_timeout_handle(timeout);
  }
  Dispatch();
  if (!dbus_connection_get_is_connected(FConnection)) FLost = true;
}

void TAtspiBridge::Dispatch() {
  while (dbus_connection_get_dispatch_status(FConnection) == DBUS_DISPATCH_DATA_REMAINS)
    dbus_connection_dispatch(FConnection);
}

// A bus that does not read keeps what is queued; more than the limit is dropped.
void TAtspiBridge::Send(DBusMessage* Message) {
  if (dbus_connection_get_outgoing_size(FConnection) < outgoingLimit)
    dbus_connection_send(FConnection, Message, nullptr);
  dbus_message_unref(Message);
}

// ---------------------------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------------------------

// An AT-SPI event: the kind's detail, two numbers, a value (a string or the number 0) and
// the properties clients asked to be sent with it (none).
void TAtspiBridge::Signal(int32_t Index, const char* Interface, const char* Member,
                          const char* Detail, int32_t Detail1, const std::string* Text) {
  DBusMessage* signal = dbus_message_new_signal(PathOfNode(Index).c_str(), Interface, Member);
  if (!signal) return;
  DBusMessageIter iter;
  dbus_message_iter_init_append(signal, &iter);
  AppendString(&iter, Detail);
  AppendInt(&iter, Detail1);
  AppendInt(&iter, 0);
  DBusMessageIter variant;
  dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, Text ? "s" : "i", &variant);
  if (Text)
    AppendString(&variant, *Text);
  else
    AppendInt(&variant, 0);
  dbus_message_iter_close_container(&iter, &variant);
  AppendEmpty(&iter, "{sv}");
  Send(signal);
}

void TAtspiBridge::Changed(int32_t Index, TAccessibleChange Change) {
  if (FUniqueName.empty() || Index < 0 || Index >= FModel.AccessibleCount()) return;
  const TAccessibleNode node = FModel.AccessibleNode(Index);
  switch (Change) {
    case TAccessibleChange::Enabled:
      Signal(Index, objectEvents, "StateChanged", "enabled", node.States.Enabled, nullptr);
      Signal(Index, objectEvents, "StateChanged", "sensitive", node.States.Enabled, nullptr);
      break;
    case TAccessibleChange::Focused:
      Signal(Index, objectEvents, "StateChanged", "focused", node.States.Focused, nullptr);
      break;
    case TAccessibleChange::Active:
      Signal(Index, objectEvents, "StateChanged", "active", node.States.Active, nullptr);
      Signal(Index, windowEvents, node.States.Active ? "Activate" : "Deactivate", "", 0,
             &node.Name);
      break;
    case TAccessibleChange::Name:
      Signal(Index, objectEvents, "PropertyChange", "accessible-name", 0, &node.Name);
      break;
    case TAccessibleChange::Description:
      Signal(Index, objectEvents, "PropertyChange", "accessible-description", 0, &node.Description);
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Answering
// ---------------------------------------------------------------------------------------------

namespace {

// One node as the bridge answers for it: what the model says, and what AT-SPI adds.
struct TNodeView {
  int32_t Index;
  TAccessibleNode Node;
  uint32_t Role;
  int32_t Parent;  // applicationNode's parent is the registry's desktop
  std::vector<int32_t> Children;
  int32_t IndexInParent;
};

TNodeView ViewOf(const TAccessibleModel& Model, int32_t Index, const std::string& AppName) {
  TNodeView view{Index, {}, RoleApplication, -2, {}, -1};
  const int32_t count = Model.AccessibleCount();
  if (Index == applicationNode) {
    view.Node.Name = AppName;
    view.Children = {0};
    return view;
  }
  view.Node = Model.AccessibleNode(Index);
  view.Role = RoleNumber(view.Node.Role);
  if (Index == 0) {
    view.Parent = applicationNode;
    view.IndexInParent = 0;
    for (int32_t i = 1; i < count; ++i)
      view.Children.push_back(i);
  } else {
    view.Parent = 0;
    view.IndexInParent = Index - 1;
  }
  return view;
}

std::vector<const char*> InterfacesOf(const TNodeView& View) {
  if (View.Index == applicationNode) return {accessibleInterface, applicationInterface};
  std::vector<const char*> interfaces = {accessibleInterface, componentInterface};
  if (!View.Node.Action.empty()) interfaces.push_back(actionInterface);
  return interfaces;
}

bool HasInterface(const TNodeView& View, std::string_view Interface) {
  for (const char* name : InterfacesOf(View))
    if (Interface == name) return true;
  return false;
}

}  // namespace

int TAtspiBridge::Answer(DBusMessage* Message) {
  if (dbus_message_is_signal(Message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    FLost = true;
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  if (dbus_message_get_type(Message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const std::string_view member = dbus_message_get_member(Message);
  const char* interfaceName = dbus_message_get_interface(Message);
  const std::string_view interface = interfaceName ? interfaceName : "";
  const std::string_view path = dbus_message_get_path(Message);
  const int32_t count = FModel.AccessibleCount();
  const auto fail = [&](const char* Name, const char* Why) {
    Send(dbus_message_new_error(Message, Name, Why));
    return DBUS_HANDLER_RESULT_HANDLED;
  };

  DBusMessage* reply = dbus_message_new_method_return(Message);
  if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
  DBusMessageIter out;
  dbus_message_iter_init_append(reply, &out);
  const auto done = [&] {
    Send(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  };
  const auto refuse = [&](const char* Name, const char* Why) {
    dbus_message_unref(reply);
    return fail(Name, Why);
  };
  const auto reference = [&](DBusMessageIter* Iter, int32_t Index) {
    if (Index == -2)
      AppendReference(Iter, registryName, rootPath);
    else if (Index < -2 || Index >= count)
      AppendReference(Iter, FUniqueName, nullPath);
    else
      AppendReference(Iter, FUniqueName, PathOfNode(Index));
  };

  // The cache: every node at once, as clients read a new application.
  if (path == cachePath) {
    if (member != "GetItems") return refuse(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    DBusMessageIter items;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", &items);
    for (int32_t index = applicationNode; index < count; ++index) {
      const TNodeView view = ViewOf(FModel, index, FHost.ApplicationName());
      DBusMessageIter item;
      dbus_message_iter_open_container(&items, DBUS_TYPE_STRUCT, nullptr, &item);
      reference(&item, index);
      reference(&item, applicationNode);
      reference(&item, view.Parent);
      AppendInt(&item, view.IndexInParent);
      AppendInt(&item, static_cast<int32_t>(view.Children.size()));
      AppendStrings(&item, InterfacesOf(view));
      AppendString(&item, view.Node.Name);
      AppendUint(&item, view.Role);
      AppendString(&item, view.Node.Description);
      uint32_t high = 0;
      const uint32_t low = index == applicationNode ? 0 : StateBits(view.Node.States, high);
      DBusMessageIter states;
      dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "u", &states);
      AppendUint(&states, low);
      AppendUint(&states, high);
      dbus_message_iter_close_container(&item, &states);
      dbus_message_iter_close_container(&items, &item);
    }
    dbus_message_iter_close_container(&out, &items);
    return done();
  }

  const int32_t index = NodeOfPath(path, count);
  if (index == -2) return refuse(DBUS_ERROR_UNKNOWN_OBJECT, "no such object");
  const TNodeView view = ViewOf(FModel, index, FHost.ApplicationName());
  const TRect bounds = view.Node.Bounds;

  // A property's value, in a variant; false for one the node has not.
  const auto property = [&](DBusMessageIter* Iter, std::string_view Interface,
                            std::string_view Name) {
    DBusMessageIter v;
    const auto open = [&](const char* Signature) {
      dbus_message_iter_open_container(Iter, DBUS_TYPE_VARIANT, Signature, &v);
    };
    if (Interface == accessibleInterface) {
      if (Name == "Name" || Name == "Description" || Name == "Locale" || Name == "HelpText" ||
          Name == "AccessibleId") {
        open("s");
        AppendString(&v, Name == "Name"          ? view.Node.Name
                         : Name == "Description" ? view.Node.Description
                                                 : std::string());
      } else if (Name == "Parent") {
        open("(so)");
        reference(&v, view.Parent);
      } else if (Name == "ChildCount") {
        open("i");
        AppendInt(&v, static_cast<int32_t>(view.Children.size()));
      } else {
        return false;
      }
    } else if (Interface == applicationInterface && index == applicationNode) {
      if (Name == "ToolkitName" || Name == "Version" || Name == "AtspiVersion") {
        open("s");
        AppendString(&v, Name == "ToolkitName" ? "Korvenel" : Name == "Version" ? "1.0" : "2.1");
      } else if (Name == "Id") {
        open("i");
        AppendInt(&v, FApplicationId);
      } else {
        return false;
      }
    } else if (Interface == actionInterface && !view.Node.Action.empty() && Name == "NActions") {
      open("i");
      AppendInt(&v, 1);
    } else {
      return false;
    }
    dbus_message_iter_close_container(Iter, &v);
    return true;
  };

  if (interface == propertiesInterface) {
    const char* askedInterface = nullptr;
    const char* askedName = nullptr;
    if (member == "Get" &&
        dbus_message_get_args(Message, nullptr, DBUS_TYPE_STRING, &askedInterface, DBUS_TYPE_STRING,
                              &askedName, DBUS_TYPE_INVALID)) {
      if (!property(&out, askedInterface, askedName))
        return refuse(DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
      return done();
    }
    if (member == "GetAll" && dbus_message_get_args(Message, nullptr, DBUS_TYPE_STRING,
                                                    &askedInterface, DBUS_TYPE_INVALID)) {
      static const char* const names[] = {
          "Name",        "Description", "Parent",       "ChildCount", "Locale",  "AccessibleId",
          "ToolkitName", "Version",     "AtspiVersion", "Id",         "NActions"};
      DBusMessageIter all;
      dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &all);
      for (const char* name : names) {
        // Each entry is tried on a copy of the message, so that one the node has not
        // leaves nothing behind.
        DBusMessage* probe = dbus_message_new_method_return(Message);
        DBusMessageIter probeIter;
        dbus_message_iter_init_append(probe, &probeIter);
        const bool has = property(&probeIter, askedInterface, name);
        dbus_message_unref(probe);
        if (!has) continue;
        DBusMessageIter entry;
        dbus_message_iter_open_container(&all, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        AppendString(&entry, name);
        property(&entry, askedInterface, name);
        dbus_message_iter_close_container(&all, &entry);
      }
      dbus_message_iter_close_container(&out, &all);
      return done();
    }
    if (member == "Set" && index == applicationNode) {
      // Only the application's Id is written: the registry numbers the applications.
      DBusMessageIter in;
      DBusMessageIter value;
      const char* name = nullptr;
      if (dbus_message_iter_init(Message, &in) && dbus_message_iter_next(&in) &&
          dbus_message_iter_get_arg_type(&in) == DBUS_TYPE_STRING) {
        dbus_message_iter_get_basic(&in, &name);
        dbus_message_iter_next(&in);
        if (std::string_view(name) == "Id" &&
            dbus_message_iter_get_arg_type(&in) == DBUS_TYPE_VARIANT) {
          dbus_message_iter_recurse(&in, &value);
          if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_INT32) {
            dbus_message_iter_get_basic(&value, &FApplicationId);
            return done();
          }
        }
      }
      return refuse(DBUS_ERROR_PROPERTY_READ_ONLY, "read only");
    }
    return refuse(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
  }

  if (!interface.empty() && !HasInterface(view, interface))
    return refuse(DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface");

  // The Accessible interface: the tree, roles, states.
  if (member == "GetRole") {
    AppendUint(&out, view.Role);
    return done();
  }
  if (member == "GetRoleName" || member == "GetLocalizedRoleName") {
    AppendString(&out, RoleName(view.Role));
    return done();
  }
  if (member == "GetState") {
    uint32_t high = 0;
    const uint32_t low = index == applicationNode ? 0 : StateBits(view.Node.States, high);
    DBusMessageIter states;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "u", &states);
    AppendUint(&states, low);
    AppendUint(&states, high);
    dbus_message_iter_close_container(&out, &states);
    return done();
  }
  if (member == "GetChildAtIndex") {
    int32_t at = -1;
    dbus_message_get_args(Message, nullptr, DBUS_TYPE_INT32, &at, DBUS_TYPE_INVALID);
    reference(&out, at >= 0 && at < static_cast<int32_t>(view.Children.size())
                        ? view.Children[static_cast<size_t>(at)]
                        : -3);
    return done();
  }
  if (member == "GetChildren") {
    DBusMessageIter children;
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(so)", &children);
    for (int32_t child : view.Children)
      reference(&children, child);
    dbus_message_iter_close_container(&out, &children);
    return done();
  }
  if (member == "GetIndexInParent") {
    AppendInt(&out, view.IndexInParent);
    return done();
  }
  if (member == "GetRelationSet") {
    AppendEmpty(&out, "(ua(so))");
    return done();
  }
  if (member == "GetAttributes") {
    AppendEmpty(&out, "{ss}");
    return done();
  }
  if (member == "GetApplication") {
    reference(&out, applicationNode);
    return done();
  }
  if (member == "GetInterfaces") {
    AppendStrings(&out, InterfacesOf(view));
    return done();
  }
  if (member == "GetLocale" && index == applicationNode) {
    AppendString(&out, "");
    return done();
  }

  // The Component interface: where the node is.
  if (index != applicationNode) {
    const auto origin = [&](uint32_t Coords) -> TPoint {
      if (Coords == CoordsScreen || (Coords == CoordsParent && index == 0))
        return FHost.ClientOrigin();
      return {0, 0};
    };
    uint32_t coords = CoordsScreen;
    if (member == "GetExtents" || member == "GetPosition") {
      dbus_message_get_args(Message, nullptr, DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
      const TPoint at = origin(coords);
      if (member == "GetExtents")
        AppendInts(&out, {bounds.Left + at.X, bounds.Top + at.Y, bounds.Width(), bounds.Height()});
      else
        AppendInts(&out, {bounds.Left + at.X, bounds.Top + at.Y});
      return done();
    }
    if (member == "GetSize") {
      AppendInts(&out, {bounds.Width(), bounds.Height()});
      return done();
    }
    if (member == "Contains" || member == "GetAccessibleAtPoint") {
      int32_t x = 0;
      int32_t y = 0;
      dbus_message_get_args(Message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                            DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
      const TPoint at = origin(coords);
      const TPoint point{x - at.X, y - at.Y};
      if (member == "Contains") {
        AppendBool(&out, bounds.Contains(point));
        return done();
      }
      // The topmost child there: the last of the children that holds the point.
      int32_t found = -3;
      for (int32_t child : view.Children)
        if (FModel.AccessibleNode(child).Bounds.Contains(point)) found = child;
      reference(&out, found);
      return done();
    }
    if (member == "GetLayer") {
      AppendUint(&out, index == 0 ? LayerWindow : LayerWidget);
      return done();
    }
    if (member == "GetMDIZOrder") {
      const int16_t order = 0;
      dbus_message_iter_append_basic(&out, DBUS_TYPE_INT16, &order);
      return done();
    }
    if (member == "GetAlpha") {
      const double alpha = 1.0;
      dbus_message_iter_append_basic(&out, DBUS_TYPE_DOUBLE, &alpha);
      return done();
    }
    if (member == "GrabFocus") {
      AppendBool(&out, false);
      return done();
    }
  }

  // The Action interface: the node's one action, done as the program's next event.
  if (!view.Node.Action.empty()) {
    int32_t which = -1;
    if (member == "GetName" || member == "GetLocalizedName" || member == "GetDescription" ||
        member == "GetKeyBinding" || member == "DoAction")
      dbus_message_get_args(Message, nullptr, DBUS_TYPE_INT32, &which, DBUS_TYPE_INVALID);
    if (member == "GetName" || member == "GetLocalizedName") {
      AppendString(&out, which == 0 ? view.Node.Action : std::string());
      return done();
    }
    if (member == "GetDescription" || member == "GetKeyBinding") {
      AppendString(&out, "");
      return done();
    }
    if (member == "GetActions") {
      DBusMessageIter actions;
      DBusMessageIter action;
      dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(sss)", &actions);
      dbus_message_iter_open_container(&actions, DBUS_TYPE_STRUCT, nullptr, &action);
      AppendString(&action, view.Node.Action);
      AppendString(&action, "");
      AppendString(&action, "");
      dbus_message_iter_close_container(&actions, &action);
      dbus_message_iter_close_container(&out, &actions);
      return done();
    }
    if (member == "DoAction") {
      if (which == 0) FHost.QueueAction(index);
      AppendBool(&out, which == 0);
      return done();
    }
  }
  return refuse(DBUS_ERROR_UNKNOWN_METHOD, "no such method");
}

}  // namespace korvenel
