/* Serves one file over HTTP on 127.0.0.1 as fast as the kernel can send it
   (sendfile), as an attachment named after the file, to any GET. Prints the
   port it listens on, then serves until killed. For the download benchmark:
   the program and curl fetch from the same server. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static void serve(int client, const char *path, const char *name) {
    char request[8192];
    ssize_t got = recv(client, request, sizeof request - 1, 0);
    if (got <= 0) return;
    int file = open(path, O_RDONLY);
    struct stat info;
    if (file < 0 || fstat(file, &info) != 0) return;
    char head[512];
    int length = snprintf(head, sizeof head,
                          "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Disposition: attachment; filename=\"%s\"\r\n"
                          "Content-Length: %lld\r\nConnection: close\r\n\r\n",
                          name, (long long)info.st_size);
    if (send(client, head, length, 0) == length) {
        off_t offset = 0;
        while (offset < info.st_size)
            if (sendfile(client, file, &offset, info.st_size - offset) <= 0) break;
    }
    close(file);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);
    const char *name = strrchr(argv[1], '/') ? strrchr(argv[1], '/') + 1 : argv[1];
    int server = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {.sin_family = AF_INET};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(server, (struct sockaddr *)&address, size) != 0 || listen(server, 16) != 0 ||
        getsockname(server, (struct sockaddr *)&address, &size) != 0) {
        perror("serve_file");
        return 1;
    }
    printf("%d\n", ntohs(address.sin_port));
    fflush(stdout);
    for (;;) {
        int client = accept(server, NULL, NULL);
        if (client < 0) continue;
        /* One process a connection: a slow client holds up no other. */
        if (fork() == 0) {
            close(server);
            serve(client, argv[1], name);
            close(client);
            _exit(0);
        }
        close(client);
    }
}
