// main.cpp: the quillbarn executable; everything else lives in the qb_host library.
#include "host/host_app.h"

int main(int argc, char **argv)
{
    return HostMain(argc, argv);
}
