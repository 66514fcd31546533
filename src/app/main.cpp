#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--help") {
    std::puts("Usage: kestrel-nwn [PROJECT.knw]");
    return 0;
  }
  std::fputs("kestrel-nwn: the window is not in this build yet\n", stderr);
  return 2;
}
