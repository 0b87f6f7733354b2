/*
 * Builds the menu bar that each window gets, from a table of menus whose items pair a label and an
 * optional shortcut with a plain function pointer. build_menu_bar gives the window an accelerator
 * group and one heap MenuTarget that lives as long as the window. It then turns every table row
 * into a GTK menu item, and every item shares the same activate trampoline. The trampoline reads
 * the item's stored function pointer and calls it with that target. A row with no label becomes a
 * separator, and the accelerator group is shared by every submenu so the shortcuts work
 * window-wide.
 */
#include "shell/gtk_shell.h"

namespace shell {
namespace {

// What every action works on: the context for the About dialog, the window for the window actions
// and the web view for the editing commands.
struct MenuTarget {
    const AppContext* context;
    GtkWindow* window;
    WebKitWebView* web_view;
};

using Action = void (*)(const MenuTarget&);

// The action is a plain function pointer so it can be stored as object data; only lambdas that
// capture nothing convert to it.
struct MenuItem {
    const char* label;  // nullptr: a separator
    const char* accelerator;
    Action action;
};

void editing(const MenuTarget& target, const char* command) {
    webkit_web_view_execute_editing_command(target.web_view, command);
}

void show_about(const MenuTarget& target) {
    const Config& config = target.context->config;
    // With no product name configured, the identifier is shown instead.
    const std::string name = config.identity.product_name.value_or(config.identity.identifier);
    const std::string version = target.context->package_info.version.to_string();
    // The properties are name and value pairs, and the list ends with the final nullptr.
    gtk_show_about_dialog(target.window, "program-name", name.c_str(), "version", version.c_str(), "comments",
                          target.context->package_info.description.c_str(), "logo-icon-name", nullptr,
                          nullptr);
}

void toggle_full_screen(const MenuTarget& target) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(target.window));
    // Before the window is realised there is no GdkWindow, so the first toggle always goes to full
    // screen.
    if (gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(target.window);
    else
        gtk_window_fullscreen(target.window);
}

void toggle_maximised(const MenuTarget& target) {
    if (gtk_window_is_maximized(target.window))
        gtk_window_unmaximize(target.window);
    else
        gtk_window_maximize(target.window);
}

void close_window(const MenuTarget& target) {
    gtk_window_close(target.window);
}

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

// The first menu is titled with the product name. Help has no items, so it opens an empty submenu.
// The Window menu's Close Window has no shortcut because File's item already binds Control+W in
// the same group.
std::vector<Menu> default_menus(const AppContext& context) {
    const Config& config = context.config;
    return {
        {config.identity.product_name.value_or(config.identity.identifier),
         {{"About", nullptr, show_about},
          {nullptr, nullptr, nullptr},
          {"Quit", "<Control>q",
           [](const MenuTarget& target) {
               // This quits the whole GApplication the window belongs to, not just this window.
               g_application_quit(G_APPLICATION(gtk_window_get_application(target.window)));
           }}}},
        {"File", {{"Close Window", "<Control>w", close_window}}},
        {"Edit",
         {{"Undo", "<Control>z", [](const MenuTarget& t) { editing(t, WEBKIT_EDITING_COMMAND_UNDO); }},
          {"Redo", "<Shift><Control>z", [](const MenuTarget& t) { editing(t, WEBKIT_EDITING_COMMAND_REDO); }},
          {nullptr, nullptr, nullptr},
          {"Cut", "<Control>x", [](const MenuTarget& t) { editing(t, WEBKIT_EDITING_COMMAND_CUT); }},
          {"Copy", "<Control>c", [](const MenuTarget& t) { editing(t, WEBKIT_EDITING_COMMAND_COPY); }},
          {"Paste", "<Control>v", [](const MenuTarget& t) { editing(t, WEBKIT_EDITING_COMMAND_PASTE); }},
          {"Select All", "<Control>a",
           [](const MenuTarget& t) { editing(t, WEBKIT_EDITING_COMMAND_SELECT_ALL); }}}},
        {"View", {{"Toggle Full Screen", "F11", toggle_full_screen}}},
        {"Window",
         {{"Minimize", "<Control>m", [](const MenuTarget& t) { gtk_window_iconify(t.window); }},
          {"Zoom", nullptr, toggle_maximised},
          {nullptr, nullptr, nullptr},
          {"Close Window", nullptr, close_window}}},
        {"Help", {}},
    };
}

}  // namespace

GtkWidget* build_menu_bar(const AppContext& context, GtkWindow* window, WebKitWebView* web_view) {
    // The window takes its own reference to the group, so dropping ours below leaves the window as
    // the group's only owner.
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accelerators);
    g_object_unref(accelerators);

    // The target outlives every menu item: it is freed with the window.
    auto* target = new MenuTarget{&context, window, web_view};
    // Every menu item's handler receives this same pointer, and the window's data destructor
    // deletes it when the window is finalised.
    g_object_set_data_full(G_OBJECT(window), "menu-target", target,
                           [](gpointer data) { delete static_cast<MenuTarget*>(data); });

    GtkWidget* bar = gtk_menu_bar_new();
    for (const Menu& menu : default_menus(context)) {
        GtkWidget* submenu = gtk_menu_new();
        // Sharing the group lets each item show its shortcut and lets the shortcut fire from
        // anywhere in the window.
        gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        for (const MenuItem& item : menu.items) {
            if (!item.label) {
                gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* menu_item = gtk_menu_item_new_with_label(item.label);
            // The trampoline reads the pointer back from the item it was activated on, so one
            // captureless lambda serves every row.
            g_object_set_data(G_OBJECT(menu_item), "action", reinterpret_cast<gpointer>(item.action));
            // The unary plus turns the lambda into a function pointer that G_CALLBACK can take.
            g_signal_connect(menu_item, "activate", G_CALLBACK(+[](GtkMenuItem* menu_item, gpointer data) {
                                 const auto action = reinterpret_cast<Action>(
                                     g_object_get_data(G_OBJECT(menu_item), "action"));
                                 action(*static_cast<MenuTarget*>(data));
                             }),
                             target);
            if (item.accelerator) {
                guint key = 0;
                GdkModifierType modifiers{};
                // For example, "<Shift><Control>z" parses to the key z with the Shift and Control
                // modifiers.
                gtk_accelerator_parse(item.accelerator, &key, &modifiers);
                gtk_widget_add_accelerator(menu_item, "activate", accelerators, key, modifiers,
                                           GTK_ACCEL_VISIBLE);
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), menu_item);
        }
        GtkWidget* title = gtk_menu_item_new_with_label(menu.title.c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), submenu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    // The caller still has to pack the bar into the window.
    return bar;
}

}  // namespace shell
