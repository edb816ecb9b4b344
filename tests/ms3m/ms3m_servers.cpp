// The mail area's Dovecot fixture, compiled into this program once.
#include "mail/mail_servers.cpp"
