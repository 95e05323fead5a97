/* Texts that psectl's output takes from its C library, which each C library
   words its own way; the tests ask the C library that psectl runs on.
     libc_text name            "glibc", or "other" for any other C library
     libc_text strerror N...   the description of each error number, one a line
     libc_text getopt ARG...   what the option parser says of the first
                               unknown option among the arguments (psectl
                               ends there), the program named "psectl" */
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "name") == 0) {
#ifdef __GLIBC__
    puts("glibc");
#else
    puts("other");
#endif
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "strerror") == 0) {
    for (int i = 2; i < argc; ++i) printf("%s\n", strerror(atoi(argv[i])));
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "getopt") == 0) {
    static const struct option none[] = {{0, 0, 0, 0}};
    argv[1] = "psectl";
    dup2(1, 2);
    int c;
    do c = getopt_long_only(argc - 1, argv + 1, "", none, NULL);
    while (c != -1 && c != '?');
    return 0;
  }
  fputs("usage: libc_text name | strerror N... | getopt ARG...\n", stderr);
  return 2;
}
