#pragma once

class QObject;

// The parent of every open recogniser connection: connections outlive the call that opened them
// and end themselves, and none is left unowned.
QObject* recogniserSessions();
