// The engine with nothing of the browser around it: one webview in a window,
// the engine's own network session, no web-process extension. Tests run it
// beside the browser to learn what the engine itself sends for a page.
//
//   plain_engine CERTIFICATE.pem HOST[,HOST...] ADDRESS
//
// The certificate is trusted for the hosts named; the address is loaded and
// the program runs until it is ended.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: plain_engine CERTIFICATE.pem HOST[,HOST...] ADDRESS\n", stderr);
    return 2;
  }
  gtk_init();
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[1], &error);
  if (!certificate) {
    std::fprintf(stderr, "plain_engine: %s\n", error ? error->message : "no certificate");
    return 1;
  }
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  std::stringstream hosts(argv[2]);
  for (std::string host; std::getline(hosts, host, ',');)
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, host.c_str());
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(view, argv[3]);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
