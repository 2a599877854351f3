/*
 * Lets a bench start a program on some display with an untouched home, then poll for its window by
 * title. RunAgainOnVirtualDisplay comes first, since a returned exit code means the whole bench
 * has already run in a child process. FreshHomeEnvironment prepares the folders and variables for
 * one start, and TWindowWatch keeps its own X connection through which HasWindowNaming can be
 * asked repeatedly.
 */
#pragma once
// What the benches that start whole programs share: a virtual display when there is none, a fresh
// home folder per start, and a look at the display's top-level windows.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// Without a DISPLAY the same run again under xvfb-run: the exit code to end with. Nothing when a
// display is there.
inline std::optional<int> RunAgainOnVirtualDisplay(const QStringList& Arguments) {
  // The child started by xvfb-run finds DISPLAY set and returns here, which ends the recursion. An
  // empty DISPLAY counts as none.
  if (!qEnvironmentVariableIsEmpty("DISPLAY"))
    return std::nullopt;
  QProcess again;
  again.setProcessChannelMode(QProcess::ForwardedChannels);
  // The -a option picks a free display number, so parallel runs do not collide. Arguments follows
  // the program's path and so must not contain the program name itself.
  again.start(QStringLiteral("xvfb-run"), QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                                      QStringLiteral("-screen 0 1600x1000x24"),
                                                      QCoreApplication::applicationFilePath()} +
                                              Arguments);
  if (!again.waitForStarted(10000)) {
    std::fprintf(stderr, "no DISPLAY and no xvfb-run\n");
    return 1;
  }
  // No time limit, as a bench may run for long.
  again.waitForFinished(-1);
  return again.exitCode();
}

// The environment of a program started in Home as if nothing had ever written its settings.
inline QProcessEnvironment FreshHomeEnvironment(const QTemporaryDir& Home) {
  // The folders live only as long as Home, which by default deletes them when destroyed, so it
  // must outlast the started program.
  const QDir dir(Home.path());
  for (const char* sub : {".config", ".local/share", ".local/state", ".cache", "run"})
    dir.mkpath(QLatin1String(sub));
  // The XDG rules ask for a runtime folder that only its owner can access.
  QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
  // Starting from the current environment keeps DISPLAY and PATH. The XDG variables are set
  // besides HOME because inherited values would take precedence over it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), dir.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral(".local/share")));
  environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral(".local/state")));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral(".cache")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
  return environment;
}

// The top-level windows of the display, asked about directly (no window manager runs under Xvfb).
class TWindowWatch {
public:
  TWindowWatch() : FConnection(xcb_connect(nullptr, nullptr)) {
    // xcb_connect reports failure through this call and not by a null pointer.
    if (xcb_connection_has_error(FConnection))
      throw std::runtime_error("cannot connect to the X display");
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    FNetWmName = Atom("_NET_WM_NAME");
    FUtf8 = Atom("UTF8_STRING");
  }
  ~TWindowWatch() { xcb_disconnect(FConnection); }
  TWindowWatch(const TWindowWatch&) = delete;
  TWindowWatch& operator=(const TWindowWatch&) = delete;

  // Whether a mapped top-level window's title holds Text.
  bool HasWindowNaming(const QByteArray& Text) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr), &std::free);
    if (!tree)
      return false;
    // This points into the tree reply, so tree must stay alive while children is read.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> names, oldNames;
    // All requests are sent before the first reply is read, so the windows share a round trip
    // instead of costing three each.
    for (int i = 0; i < count; ++i) {
      attributes.push_back(xcb_get_window_attributes(FConnection, children[i]));
      // The length is in units of four bytes, so up to 4096 bytes of a title are read.
      names.push_back(xcb_get_property(FConnection, 0, children[i], FNetWmName, FUtf8, 0, 1024));
      oldNames.push_back(xcb_get_property(FConnection, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024));
    }
    bool found = false;
    for (int i = 0; i < count; ++i) {
      // A window destroyed since the tree query gives a null reply and counts as not mapped.
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attribute(
          xcb_get_window_attributes_reply(FConnection, attributes[i], nullptr), &std::free);
      const bool mapped = attribute && attribute->map_state == XCB_MAP_STATE_VIEWABLE;
      // Both replies are fetched even for unmapped windows or after a match, since xcb would
      // otherwise keep them queued on this long-lived connection.
      for (const xcb_get_property_cookie_t cookie : {names[i], oldNames[i]}) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
            xcb_get_property_reply(FConnection, cookie, nullptr), &std::free);
        if (mapped && name &&
            QByteArray(static_cast<const char*>(xcb_get_property_value(name.get())),
                       xcb_get_property_value_length(name.get()))
                .contains(Text))
          found = true;
      }
    }
    return found;
  }

private:
  // Waits for the server's answer, which is why the constructor looks the atoms up once. The 0
  // makes the server create a name it does not know yet.
  xcb_atom_t Atom(const char* Name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, uint16_t(qstrlen(Name)), Name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  // Owned: the destructor disconnects it, hence the deleted copies.
  xcb_connection_t* FConnection;
  xcb_window_t FRoot = 0;
  xcb_atom_t FNetWmName = XCB_ATOM_NONE;
  xcb_atom_t FUtf8 = XCB_ATOM_NONE;
};
