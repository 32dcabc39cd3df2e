#pragma once

// Where GTK laid out the parts of a window that wx does not reach (tool bar
// buttons, menu titles).
#include <gtk/gtk.h>

namespace kxtest {

// The first widget of type in widget or below it, or null.
inline GtkWidget* FindGtkWidget(GtkWidget* widget, GType type)
{
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = FindGtkWidget(GTK_WIDGET(child->data), type);
    g_list_free(children);
    return found;
}

} // namespace kxtest
