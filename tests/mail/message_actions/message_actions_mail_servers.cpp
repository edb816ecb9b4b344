// The mail area's Dovecot fixture, compiled into this program once for all its tests.
#include "mail/mail_servers.cpp"
