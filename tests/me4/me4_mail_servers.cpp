// The mail tests' Dovecot fixture, the one copy of it, built into this program too.
#include "mail/mail_servers.cpp"
