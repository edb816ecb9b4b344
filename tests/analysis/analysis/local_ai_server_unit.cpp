// The loopback AI endpoint of the translation tests, built into this test program too.
#include "settings/ui_translation/local_ai_server.cpp"
