// Opening the display, and the small GTK helpers the other files of the layer share.
#include "platform/appkit/appkit.h"

#include "platform/appkit/gtk_private.h"
#include "platform/appkit/view.h"

namespace vx {

bool appKitAvailable() {
  static int s_nState = -1;
  if (s_nState < 0) {
    gdk_set_allowed_backends("x11");
    // A busy X server can turn a connection away at once (EAGAIN); a named display gets two more tries.
    const int tries = g_getenv("DISPLAY") ? 3 : 1;
    s_nState = 0;
    for (int i = 0; i < tries && !s_nState; ++i) {
      if (i) g_usleep(20000);
      s_nState = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
  }
  return s_nState == 1;
}

unsigned modifierFlagsFromGdk(GdkModifierType state) {
  unsigned flags = 0;
  if (state & GDK_SHIFT_MASK) flags |= kModifierShift;
  if (state & GDK_CONTROL_MASK) flags |= kModifierControl;
  if (state & GDK_MOD1_MASK) flags |= kModifierOption;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) flags |= kModifierCommand;
  return flags;
}

void layoutNow(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (gtk_widget_is_toplevel(top) && gtk_widget_get_visible(top)) gtk_container_check_resize(GTK_CONTAINER(top));
}

}  // namespace vx
