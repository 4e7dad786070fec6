/*
 * Shows GTK dialogs without waiting for them. Each function returns while its dialog is still
 * open, and a "response" handler does the rest later: it reads the button, passes the result on
 * and releases the dialog. What the handler needs must therefore outlive the call, by being moved
 * into it, referenced, or kept by the caller.
 */
#include "host/dialogs.h"

#include <memory>

#include "base/text.h"
#include "host/signals.h"

namespace orvi::host {
namespace {

Answer answer_for_folder(const char* path) {
  // No path means that no folder was chosen, which is an answer and not an error.
  if (!path) return Answer::value(nullptr);
  // Mending the name would make it that of another folder.
  if (lossy_text(path) != path) return Answer::error("the folder's name is not valid UTF-8");
  return Answer::value(path);
}

}  // namespace

void choose_folder(GtkWindow* parent, const std::string& title, FolderMemory& folders,
                   Reply reply) {
  // A native chooser is not a widget that its parent owns: the reference made here is ours until
  // the handler drops it.
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (const auto start = folders.start_folder()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
  }
  connect(chooser, "response",
          [&folders, reply = std::make_shared<Reply>(std::move(reply))](GtkFileChooser* chooser,
                                                                        int button) {
            // Closing the dialog counts as cancelling, like any button other than accept.
            g_autofree char* path =
                button == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr;
            Answer answer = answer_for_folder(path);
            // Cancelling also gives a Value, hence the test of `path`. A folder whose name was
            // refused is not remembered.
            if (answer.kind == Answer::Kind::Value && path) folders.remember(path);
            reply->send(std::move(answer));
            g_object_unref(chooser);
          });
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

bool show_script_dialog(GtkWindow* parent, WebKitScriptDialog* request) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool is_question = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  // Prompts and the question on leaving a page end here; gtk_host.cpp returns the false to
  // WebKit's signal as "not handled".
  if (!is_question && type != WEBKIT_SCRIPT_DIALOG_ALERT) return false;

  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL,
                                             is_question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             is_question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                             "%s", webkit_script_dialog_get_message(request));
  // Keeps the request alive after the signal handler returns; the page waits until it is closed.
  webkit_script_dialog_ref(request);
  connect(dialog, "response", [request, is_question](GtkWidget* dialog, int button) {
    // Set before the close, which lets the page go on with the result. Anything but OK leaves
    // confirm() false.
    if (is_question) webkit_script_dialog_confirm_set_confirmed(request, button == GTK_RESPONSE_OK);
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
    gtk_widget_destroy(dialog);
  });
  gtk_widget_show(dialog);
  return true;
}

}  // namespace orvi::host
