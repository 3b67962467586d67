#include "platform/x11/X11Accessibility.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace korvenel {

namespace {

// The names AT-SPI gives its objects, interfaces and the registry.
constexpr const char* registryName = "org.a11y.atspi.Registry";
constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* nodePathPrefix = "/org/a11y/atspi/accessible/";
constexpr const char* nullPath = "/org/a11y/atspi/null";
constexpr const char* cachePath = "/org/a11y/atspi/cache";
constexpr const char* cacheInterface = "org.a11y.atspi.Cache";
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

// The application's own node, above the window (node 0); the registry's desktop, above the
// application; and no node at all, which a reference names as the null object.
constexpr int32_t applicationNode = -1;
constexpr int32_t desktopNode = -2;
constexpr int32_t noNode = -3;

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

// The node a path names: the application, the window (0) or a control; noNode for none.
int32_t NodeOfPath(std::string_view Path, int32_t Count) {
  if (Path == rootPath) return applicationNode;
  if (!Path.starts_with(nodePathPrefix)) return noNode;
  Path.remove_prefix(std::strlen(nodePathPrefix));
  if (Path.empty() || Path.size() > 6) return noNode;
  int32_t index = 0;
  for (char digit : Path) {
    if (digit < '0' || digit > '9') return noNode;
    index = index * 10 + (digit - '0');
  }
  return index < Count ? index : noNode;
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
// Answering: the node, the reply, the request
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
  TNodeView view{Index, {}, RoleApplication, desktopNode, {}, -1};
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

// The errors a request can be answered with.
struct TFault {
  const char* Name;
  const char* Why;
};
constexpr TFault unknownObject{DBUS_ERROR_UNKNOWN_OBJECT, "no such object"};
constexpr TFault unknownInterface{DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface"};
constexpr TFault unknownMethod{DBUS_ERROR_UNKNOWN_METHOD, "no such method"};
constexpr TFault unknownProperty{DBUS_ERROR_UNKNOWN_PROPERTY, "no such property"};
constexpr TFault readOnly{DBUS_ERROR_PROPERTY_READ_ONLY, "read only"};

// The answer to one call as its handler builds it: a method return, or the fault the handler
// gave instead, before appending anything.
class TReply {
 public:
  TReply(DBusMessage* Call, const std::string& UniqueName, int32_t Count)
      : FCall(Call),
        FReturn(dbus_message_new_method_return(Call)),
        FUniqueName(UniqueName),
        FCount(Count) {
    if (FReturn) dbus_message_iter_init_append(FReturn, &FOut);
  }
  ~TReply() {
    if (FReturn) dbus_message_unref(FReturn);
  }
  TReply(const TReply&) = delete;
  TReply& operator=(const TReply&) = delete;

  bool Made() const { return FReturn != nullptr; }
  DBusMessageIter* Out() { return &FOut; }
  void Fail(const TFault& Fault) { FFault = &Fault; }
  // The message to send, the return or the error; null when there is no memory for it.
  DBusMessage* Take() {
    if (FFault) return dbus_message_new_error(FCall, FFault->Name, FFault->Why);
    return std::exchange(FReturn, nullptr);
  }

  // A reference to node Index: the registry's desktop for desktopNode, the null object for
  // noNode or a node the model has not.
  void Reference(DBusMessageIter* Iter, int32_t Index) const {
    if (Index == desktopNode)
      AppendReference(Iter, registryName, rootPath);
    else if (Index < desktopNode || Index >= FCount)
      AppendReference(Iter, FUniqueName, nullPath);
    else
      AppendReference(Iter, FUniqueName, PathOfNode(Index));
  }

 private:
  DBusMessage* FCall;
  DBusMessage* FReturn;
  DBusMessageIter FOut;
  const std::string& FUniqueName;
  int32_t FCount;
  const TFault* FFault = nullptr;
};

// What a handler answers from: the call, the node it is for, the reply, and the bridge's
// model, host and the number the registry gave the application.
struct TRequest {
  DBusMessage* Message;
  const TNodeView& View;
  TReply& Reply;
  const TAccessibleModel& Model;
  TAtspiHost& Host;
  int32_t& ApplicationId;

  DBusMessageIter* Out() { return Reply.Out(); }
};

// The node's states as AT-SPI's two words of bits; the application has none.
void AppendStates(DBusMessageIter* Iter, const TNodeView& View) {
  uint32_t high = 0;
  const uint32_t low = View.Index == applicationNode ? 0 : StateBits(View.Node.States, high);
  DBusMessageIter states;
  dbus_message_iter_open_container(Iter, DBUS_TYPE_ARRAY, "u", &states);
  AppendUint(&states, low);
  AppendUint(&states, high);
  dbus_message_iter_close_container(Iter, &states);
}

// Several members have nothing to tell: no locale, no descriptions or key bindings of actions.
void EmptyString(TRequest& Request) {
  AppendString(Request.Out(), "");
}

// ---------------------------------------------------------------------------------------------
// Answering: the Accessible interface (the tree, roles, states) and the cache
// ---------------------------------------------------------------------------------------------

void GetRole(TRequest& Request) {
  AppendUint(Request.Out(), Request.View.Role);
}

void GetRoleName(TRequest& Request) {
  AppendString(Request.Out(), RoleName(Request.View.Role));
}

void GetState(TRequest& Request) {
  AppendStates(Request.Out(), Request.View);
}

void GetChildAtIndex(TRequest& Request) {
  int32_t at = -1;
  dbus_message_get_args(Request.Message, nullptr, DBUS_TYPE_INT32, &at, DBUS_TYPE_INVALID);
  const std::vector<int32_t>& children = Request.View.Children;
  Request.Reply.Reference(Request.Out(), at >= 0 && at < static_cast<int32_t>(children.size())
                                             ? children[static_cast<size_t>(at)]
                                             : noNode);
}

void GetChildren(TRequest& Request) {
  DBusMessageIter children;
  dbus_message_iter_open_container(Request.Out(), DBUS_TYPE_ARRAY, "(so)", &children);
  for (int32_t child : Request.View.Children)
    Request.Reply.Reference(&children, child);
  dbus_message_iter_close_container(Request.Out(), &children);
}

void GetIndexInParent(TRequest& Request) {
  AppendInt(Request.Out(), Request.View.IndexInParent);
}

void GetRelationSet(TRequest& Request) {
  AppendEmpty(Request.Out(), "(ua(so))");
}

void GetAttributes(TRequest& Request) {
  AppendEmpty(Request.Out(), "{ss}");
}

void GetApplication(TRequest& Request) {
  Request.Reply.Reference(Request.Out(), applicationNode);
}

void GetInterfaces(TRequest& Request) {
  AppendStrings(Request.Out(), InterfacesOf(Request.View));
}

// One node as the cache lists it: itself, its application, its parent, its place among its
// siblings, its children's count, interfaces, name, role, description and states.
void AppendCacheItem(TRequest& Request, DBusMessageIter* Items, const TNodeView& View) {
  DBusMessageIter item;
  dbus_message_iter_open_container(Items, DBUS_TYPE_STRUCT, nullptr, &item);
  Request.Reply.Reference(&item, View.Index);
  Request.Reply.Reference(&item, applicationNode);
  Request.Reply.Reference(&item, View.Parent);
  AppendInt(&item, View.IndexInParent);
  AppendInt(&item, static_cast<int32_t>(View.Children.size()));
  AppendStrings(&item, InterfacesOf(View));
  AppendString(&item, View.Node.Name);
  AppendUint(&item, View.Role);
  AppendString(&item, View.Node.Description);
  AppendStates(&item, View);
  dbus_message_iter_close_container(Items, &item);
}

// The cache: every node at once, as clients read a new application.
void GetItems(TRequest& Request) {
  DBusMessageIter items;
  dbus_message_iter_open_container(Request.Out(), DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)",
                                   &items);
  const int32_t count = Request.Model.AccessibleCount();
  for (int32_t index = applicationNode; index < count; ++index)
    AppendCacheItem(Request, &items, ViewOf(Request.Model, index, Request.Host.ApplicationName()));
  dbus_message_iter_close_container(Request.Out(), &items);
}

// ---------------------------------------------------------------------------------------------
// Answering: the Component interface (where the node is)
// ---------------------------------------------------------------------------------------------

// What a node's bounds, in client-area coordinates, are moved by in Coords: the client area's
// place on the screen in screen coordinates, and in its parent's for the window, whose parent
// is the desktop.
TPoint OriginOf(TRequest& Request, uint32_t Coords) {
  if (Coords == CoordsScreen || (Coords == CoordsParent && Request.View.Index == 0))
    return Request.Host.ClientOrigin();
  return {0, 0};
}

// The coordinates a call asks for, the screen's when it names none.
uint32_t CoordsOf(DBusMessage* Message) {
  uint32_t coords = CoordsScreen;
  dbus_message_get_args(Message, nullptr, DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
  return coords;
}

// The point a call names, with its coordinates, in client-area coordinates.
TPoint PointOf(TRequest& Request) {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t coords = CoordsScreen;
  dbus_message_get_args(Request.Message, nullptr, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                        DBUS_TYPE_UINT32, &coords, DBUS_TYPE_INVALID);
  const TPoint at = OriginOf(Request, coords);
  return {x - at.X, y - at.Y};
}

void GetExtents(TRequest& Request) {
  const TPoint at = OriginOf(Request, CoordsOf(Request.Message));
  const TRect& bounds = Request.View.Node.Bounds;
  AppendInts(Request.Out(),
             {bounds.Left + at.X, bounds.Top + at.Y, bounds.Width(), bounds.Height()});
}

void GetPosition(TRequest& Request) {
  const TPoint at = OriginOf(Request, CoordsOf(Request.Message));
  const TRect& bounds = Request.View.Node.Bounds;
  AppendInts(Request.Out(), {bounds.Left + at.X, bounds.Top + at.Y});
}

void GetSize(TRequest& Request) {
  const TRect& bounds = Request.View.Node.Bounds;
  AppendInts(Request.Out(), {bounds.Width(), bounds.Height()});
}

void Contains(TRequest& Request) {
  AppendBool(Request.Out(), Request.View.Node.Bounds.Contains(PointOf(Request)));
}

// The topmost child at the point: the last of the children that holds it.
void GetAccessibleAtPoint(TRequest& Request) {
  const TPoint point = PointOf(Request);
  int32_t found = noNode;
  for (int32_t child : Request.View.Children)
    if (Request.Model.AccessibleNode(child).Bounds.Contains(point)) found = child;
  Request.Reply.Reference(Request.Out(), found);
}

void GetLayer(TRequest& Request) {
  AppendUint(Request.Out(), Request.View.Index == 0 ? LayerWindow : LayerWidget);
}

void GetMDIZOrder(TRequest& Request) {
  const int16_t order = 0;
  dbus_message_iter_append_basic(Request.Out(), DBUS_TYPE_INT16, &order);
}

void GetAlpha(TRequest& Request) {
  const double alpha = 1.0;
  dbus_message_iter_append_basic(Request.Out(), DBUS_TYPE_DOUBLE, &alpha);
}

// The focus moves as the program's next event, as Tab would move it; a node that cannot take
// it answers false and is left alone.
void GrabFocus(TRequest& Request) {
  const bool taken = Request.View.Node.States.CanTakeFocus();
  if (taken) Request.Host.QueueRequest(TDisplayEvent::FocusRequestEvent(Request.View.Index));
  AppendBool(Request.Out(), taken);
}

// ---------------------------------------------------------------------------------------------
// Answering: the Action interface (the node's one action, done as the program's next event)
// ---------------------------------------------------------------------------------------------

// The action a call names by number; -1 when it names none.
int32_t ActionOf(DBusMessage* Message) {
  int32_t which = -1;
  dbus_message_get_args(Message, nullptr, DBUS_TYPE_INT32, &which, DBUS_TYPE_INVALID);
  return which;
}

void GetActionName(TRequest& Request) {
  AppendString(Request.Out(),
               ActionOf(Request.Message) == 0 ? Request.View.Node.Action : std::string());
}

void GetActions(TRequest& Request) {
  DBusMessageIter actions;
  DBusMessageIter action;
  dbus_message_iter_open_container(Request.Out(), DBUS_TYPE_ARRAY, "(sss)", &actions);
  dbus_message_iter_open_container(&actions, DBUS_TYPE_STRUCT, nullptr, &action);
  AppendString(&action, Request.View.Node.Action);
  AppendString(&action, "");
  AppendString(&action, "");
  dbus_message_iter_close_container(&actions, &action);
  dbus_message_iter_close_container(Request.Out(), &actions);
}

void DoAction(TRequest& Request) {
  const bool done = ActionOf(Request.Message) == 0;
  if (done) Request.Host.QueueRequest(TDisplayEvent::ActionEvent(Request.View.Index));
  AppendBool(Request.Out(), done);
}

// ---------------------------------------------------------------------------------------------
// Answering: properties (org.freedesktop.DBus.Properties)
// ---------------------------------------------------------------------------------------------

// A property: its interface, name and type, whether GetAll lists it, and what writes its value
// into the variant of that type.
struct TProperty {
  const char* Interface;
  const char* Name;
  const char* Signature;
  bool Listed;
  void (*Write)(const TRequest& Request, DBusMessageIter* Value);
};

// GetAll lists them in this order, HelpText left out.
constexpr TProperty properties[] = {
    {accessibleInterface, "Name", "s", true,
     [](const TRequest& Request, DBusMessageIter* Value) {
       AppendString(Value, Request.View.Node.Name);
     }},
    {accessibleInterface, "Description", "s", true,
     [](const TRequest& Request, DBusMessageIter* Value) {
       AppendString(Value, Request.View.Node.Description);
     }},
    {accessibleInterface, "Parent", "(so)", true,
     [](const TRequest& Request, DBusMessageIter* Value) {
       Request.Reply.Reference(Value, Request.View.Parent);
     }},
    {accessibleInterface, "ChildCount", "i", true,
     [](const TRequest& Request, DBusMessageIter* Value) {
       AppendInt(Value, static_cast<int32_t>(Request.View.Children.size()));
     }},
    {accessibleInterface, "Locale", "s", true,
     [](const TRequest&, DBusMessageIter* Value) { AppendString(Value, ""); }},
    {accessibleInterface, "AccessibleId", "s", true,
     [](const TRequest&, DBusMessageIter* Value) { AppendString(Value, ""); }},
    {accessibleInterface, "HelpText", "s", false,
     [](const TRequest&, DBusMessageIter* Value) { AppendString(Value, ""); }},
    {applicationInterface, "ToolkitName", "s", true,
     [](const TRequest&, DBusMessageIter* Value) { AppendString(Value, "Korvenel"); }},
    {applicationInterface, "Version", "s", true,
     [](const TRequest&, DBusMessageIter* Value) { AppendString(Value, "1.0"); }},
    {applicationInterface, "AtspiVersion", "s", true,
     [](const TRequest&, DBusMessageIter* Value) { AppendString(Value, "2.1"); }},
    {applicationInterface, "Id", "i", true,
     [](const TRequest& Request, DBusMessageIter* Value) {
       AppendInt(Value, Request.ApplicationId);
     }},
    {actionInterface, "NActions", "i", true,
     [](const TRequest&, DBusMessageIter* Value) { AppendInt(Value, 1); }},
};

// A property's value, in a variant.
void AppendProperty(const TRequest& Request, DBusMessageIter* Iter, const TProperty& Property) {
  DBusMessageIter value;
  dbus_message_iter_open_container(Iter, DBUS_TYPE_VARIANT, Property.Signature, &value);
  Property.Write(Request, &value);
  dbus_message_iter_close_container(Iter, &value);
}

// Node View's property Name of Interface; null for one the node has not.
const TProperty* PropertyOf(const TNodeView& View, std::string_view Interface,
                            std::string_view Name) {
  if (!HasInterface(View, Interface)) return nullptr;
  for (const TProperty& property : properties)
    if (Interface == property.Interface && Name == property.Name) return &property;
  return nullptr;
}

void GetProperty(TRequest& Request) {
  const char* interface = nullptr;
  const char* name = nullptr;
  if (!dbus_message_get_args(Request.Message, nullptr, DBUS_TYPE_STRING, &interface,
                             DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
    return Request.Reply.Fail(unknownMethod);
  const TProperty* property = PropertyOf(Request.View, interface, name);
  if (!property) return Request.Reply.Fail(unknownProperty);
  AppendProperty(Request, Request.Out(), *property);
}

void GetAllProperties(TRequest& Request) {
  const char* interface = nullptr;
  if (!dbus_message_get_args(Request.Message, nullptr, DBUS_TYPE_STRING, &interface,
                             DBUS_TYPE_INVALID))
    return Request.Reply.Fail(unknownMethod);
  DBusMessageIter all;
  dbus_message_iter_open_container(Request.Out(), DBUS_TYPE_ARRAY, "{sv}", &all);
  for (const TProperty& property : properties) {
    if (!property.Listed || std::string_view(interface) != property.Interface ||
        !HasInterface(Request.View, interface))
      continue;
    DBusMessageIter entry;
    dbus_message_iter_open_container(&all, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    AppendString(&entry, property.Name);
    AppendProperty(Request, &entry, property);
    dbus_message_iter_close_container(&all, &entry);
  }
  dbus_message_iter_close_container(Request.Out(), &all);
}

// The value of Set (interface, name, variant) when it writes an int32 to Id.
bool IdSet(DBusMessage* Message, int32_t& Id) {
  DBusMessageIter in;
  DBusMessageIter value;
  const char* name = nullptr;
  if (!dbus_message_iter_init(Message, &in) || !dbus_message_iter_next(&in) ||
      dbus_message_iter_get_arg_type(&in) != DBUS_TYPE_STRING)
    return false;
  dbus_message_iter_get_basic(&in, &name);
  dbus_message_iter_next(&in);
  if (std::string_view(name) != "Id" || dbus_message_iter_get_arg_type(&in) != DBUS_TYPE_VARIANT)
    return false;
  dbus_message_iter_recurse(&in, &value);
  if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_INT32) return false;
  dbus_message_iter_get_basic(&value, &Id);
  return true;
}

// Only the application's Id is written: the registry numbers the applications.
void SetProperty(TRequest& Request) {
  if (Request.View.Index != applicationNode) return Request.Reply.Fail(unknownMethod);
  if (!IdSet(Request.Message, Request.ApplicationId)) Request.Reply.Fail(readOnly);
}

// ---------------------------------------------------------------------------------------------
// Answering: the table and the dispatch
// ---------------------------------------------------------------------------------------------

// A method: its interface and member, and the handler that appends its answer to the reply or
// fails it.
struct TMethod {
  const char* Interface;
  const char* Member;
  void (*Handler)(TRequest& Request);
};

constexpr TMethod methods[] = {
    {accessibleInterface, "GetRole", GetRole},
    {accessibleInterface, "GetRoleName", GetRoleName},
    {accessibleInterface, "GetLocalizedRoleName", GetRoleName},
    {accessibleInterface, "GetState", GetState},
    {accessibleInterface, "GetChildAtIndex", GetChildAtIndex},
    {accessibleInterface, "GetChildren", GetChildren},
    {accessibleInterface, "GetIndexInParent", GetIndexInParent},
    {accessibleInterface, "GetRelationSet", GetRelationSet},
    {accessibleInterface, "GetAttributes", GetAttributes},
    {accessibleInterface, "GetApplication", GetApplication},
    {accessibleInterface, "GetInterfaces", GetInterfaces},
    {applicationInterface, "GetLocale", EmptyString},
    {componentInterface, "GetExtents", GetExtents},
    {componentInterface, "GetPosition", GetPosition},
    {componentInterface, "GetSize", GetSize},
    {componentInterface, "Contains", Contains},
    {componentInterface, "GetAccessibleAtPoint", GetAccessibleAtPoint},
    {componentInterface, "GetLayer", GetLayer},
    {componentInterface, "GetMDIZOrder", GetMDIZOrder},
    {componentInterface, "GetAlpha", GetAlpha},
    {componentInterface, "GrabFocus", GrabFocus},
    {actionInterface, "GetName", GetActionName},
    {actionInterface, "GetLocalizedName", GetActionName},
    {actionInterface, "GetDescription", EmptyString},
    {actionInterface, "GetKeyBinding", EmptyString},
    {actionInterface, "GetActions", GetActions},
    {actionInterface, "DoAction", DoAction},
    {propertiesInterface, "Get", GetProperty},
    {propertiesInterface, "GetAll", GetAllProperties},
    {propertiesInterface, "Set", SetProperty},
    {cacheInterface, "GetItems", GetItems},
};

// The method of Member among the interfaces Answers takes.
template <typename TAnswers>
const TMethod* Find(std::string_view Member, TAnswers Answers) {
  for (const TMethod& method : methods)
    if (Member == method.Member && Answers(std::string_view(method.Interface))) return &method;
  return nullptr;
}

// The method that answers a call, or null with the reply failed. At the cache's path the cache
// answers, whatever interface the call names; Properties answers only when named. Any other
// member is looked for among all the interfaces the node has (no two share a member's name),
// so a call that names an interface is refused only for a node without it.
const TMethod* MethodOf(DBusMessage* Message, const TNodeView& View, TReply& Reply) {
  const std::string_view member = dbus_message_get_member(Message);
  const char* named = dbus_message_get_interface(Message);
  const std::string_view interface = named ? named : "";
  const TMethod* method = nullptr;
  if (std::string_view(dbus_message_get_path(Message)) == cachePath) {
    method = Find(member, [](std::string_view Of) { return Of == cacheInterface; });
  } else if (interface == propertiesInterface) {
    method = Find(member, [](std::string_view Of) { return Of == propertiesInterface; });
  } else if (!interface.empty() && !HasInterface(View, interface)) {
    Reply.Fail(unknownInterface);
    return nullptr;
  } else {
    method = Find(member, [&View](std::string_view Of) { return HasInterface(View, Of); });
  }
  if (!method) Reply.Fail(unknownMethod);
  return method;
}

}  // namespace

int TAtspiBridge::Answer(DBusMessage* Message) {
  if (dbus_message_is_signal(Message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    FLost = true;
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  if (dbus_message_get_type(Message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  const int32_t count = FModel.AccessibleCount();
  TReply reply(Message, FUniqueName, count);
  if (!reply.Made()) return DBUS_HANDLER_RESULT_NEED_MEMORY;
  // The cache's path is the application's, its view the one its requests are answered from.
  const std::string_view path = dbus_message_get_path(Message);
  const int32_t index = path == cachePath ? applicationNode : NodeOfPath(path, count);
  if (index == noNode) {
    reply.Fail(unknownObject);
  } else {
    const TNodeView view = ViewOf(FModel, index, FHost.ApplicationName());
    TRequest request{Message, view, reply, FModel, FHost, FApplicationId};
    if (const TMethod* method = MethodOf(Message, view, reply)) method->Handler(request);
  }
  if (DBusMessage* answer = reply.Take()) Send(answer);
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace korvenel
