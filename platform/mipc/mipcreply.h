#ifndef ZN_PLATFORM_MIPC_MIPCREPLY_H
#define ZN_PLATFORM_MIPC_MIPCREPLY_H

#include <sys/socket.h>
#include <sys/un.h>

// The sockets an endpoint answers its clients through, one per client.
// Whatever a client leaves unread stays charged to the socket that sent it:
// sent from the endpoint's one socket, the replies that one client never
// reads would use up that socket's send buffer and leave every client
// unanswered; sent from a socket of its own, they make only that client's
// sends fail once its queue is full. The last few clients keep theirs; a
// new client takes the place of the one unanswered longest.

// The socket that answers the client at that address; -1 when there is none
// and none can be made.
int mipcReplySocket(const sockaddr_un& client, socklen_t length);

#endif
