// The mail servers of the engine's tests, built into this program for the sends of the compose.
#include "mail/mail_exim.cpp"
#include "mail/mail_servers.cpp"
