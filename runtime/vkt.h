// vkt.h: the functions of the VKT run-time library (docs/runtime.md).
// vktrun finds this file without a path: include(vkt.h).  A program that
// includes it must not declare these functions again.  exit, new, newc,
// newi and delete need no declaration.

// Console input and output, formatted output
extern int putchar(int c);
extern int getchar();                        // -1 at the end of the input
extern int puts(char *s);                    // s and a line feed
extern int gets(char *buf, int n);           // one line, at most n-1 chars
extern int printf(char *format, ...);
extern int sprintf(char *buf, char *format, ...);

// Streams (stdio): a stream is a char * (the library's record, FILE in C);
// 0 and -1 (EOF) report failures, errno the DOS code.
extern char *stdin;
extern char *stdout;
extern char *stderr;
extern char *fopen(char *name, char *mode);   // r w a, + b t
extern int fclose(char *fp);
extern int fgetc(char *fp);                  // -1 at the end
extern int getc(char *fp);
extern int fputc(int c, char *fp);
extern int putc(int c, char *fp);
extern int ungetc(int c, char *fp);
extern char *fgets(char *buf, int n, char *fp);  // keeps the line feed
extern int fputs(char *s, char *fp);
extern int fread(char *buf, int size, int n, char *fp);
extern int fwrite(char *buf, int size, int n, char *fp);
extern int fprintf(char *fp, char *format, ...);
extern int fscanf(char *fp, char *format, ...);
extern int fseek(char *fp, int offset, int whence);
extern int ftell(char *fp);                  // low 16 bits
extern rewind(char *fp);
extern int feof(char *fp);
extern int ferror(char *fp);
extern clearerr(char *fp);
extern int fflush(char *fp);                 // 0: every stream
extern int remove(char *name);
extern char *tmpnam(char *buf);              // buf 0 or 13 bytes
extern int scanf(char *format, ...);
extern int sscanf(char *s, char *format, ...);
extern int snprintf(char *buf, int n, char *format, ...);
extern int vprintf(char *format, int *args);  // args: the argument words
extern int vsprintf(char *buf, char *format, int *args);
extern int vfprintf(char *fp, char *format, int *args);
const EOF =-1;                               // =-1: one token, -1

// Strings and memory (counts are unsigned)
extern int strlen(char *s);
extern char *strcpy(char *d, char *s);
extern char *strncpy(char *d, char *s, int n);
extern char *strcat(char *d, char *s);
extern int strcmp(char *a, char *b);
extern int strncmp(char *a, char *b, int n);
extern char *strchr(char *s, int c);
extern char *strrchr(char *s, int c);
extern char *strstr(char *s, char *t);
extern char *memset(char *p, int c, int n);
extern char *memcpy(char *d, char *s, int n);
extern char *memmove(char *d, char *s, int n);
extern int memcmp(char *a, char *b, int n);

// Characters (ASCII)
extern int toupper(int c);
extern int tolower(int c);
extern int isdigit(int c);
extern int isalpha(int c);
extern int isspace(int c);

// Numbers
extern int abs(int n);
extern int atoi(char *s);
extern char *itoa(int value, char *buf, int radix);
extern int rand();                           // 0 to 32767
extern srand(int seed);

// Files through DOS handles: -1 and errno on failure
extern int open(char *name, int mode);
extern int creat(char *name);
extern int close(int fd);
extern int read(int fd, char *buf, int n);
extern int write(int fd, char *buf, int n);
extern int lseek(int fd, int offset, int whence);
extern int unlink(char *name);
extern int errno;                            // DOS error code of the last failure

// Directories, file entries, date and time: -1 (getcwd 0) and errno on
// failure.  findfirst fills a block of FFBLK_SIZE bytes laid out as DOS's
// disk transfer area: blk[FF_ATTRIB], iptr(blk + FF_TIME)[0], ...,
// blk + FF_NAME.  32-bit numbers come as two ints, the low word first.
extern int findfirst(char *path, char *blk, int attrib);
extern int findnext(char *blk);
extern int mkdir(char *path);
extern int rmdir(char *path);
extern int chdir(char *path);
extern char *getcwd(char *buf, int n);       // "C:\SUB"; buf 0: a new block
extern int rename(char *from, char *to);
extern int filesize(char *name, int *size);  // size[0] low, size[1] high
extern int filetime(char *name, int *t);     // year month day hour min sec
extern int getdate(int *year, int *month, int *day);   // day of the week
extern int gettime(int *hour, int *minute, int *second, int *hund);
extern int time(int *t);                     // seconds since 1970, low word

// The console: keys one at a time (an extended key reads as 0, then its
// scan code) and text on the screen in colour, at places counted from 1.
extern int getch();                          // 26 at the end of redirected input
extern int getche();
extern int kbhit();                          // 1: a key waits
extern int cputs(char *s);                   // at the cursor, in textattr's colours
extern int cprintf(char *format, ...);       // as printf, written as cputs writes
extern gotoxy(int x, int y);
extern int wherex();
extern int wherey();
extern clrscr();
extern int textattr(int attr);               // returns the one before
extern textcolor(int color);
extern textbackground(int color);

const O_RDONLY = 0;
const O_WRONLY = 1;
const O_RDWR = 2;
const SEEK_SET = 0;
const SEEK_CUR = 1;
const SEEK_END = 2;
const FA_RDONLY = 1;
const FA_HIDDEN = 2;
const FA_SYSTEM = 4;
const FA_LABEL = 8;
const FA_DIREC = 16;
const FA_ARCH = 32;
const FF_ATTRIB = 21;
const FF_TIME = 22;
const FF_DATE = 24;
const FF_SIZE = 26;
const FF_NAME = 30;
const FFBLK_SIZE = 43;
const BLACK = 0;
const BLUE = 1;
const GREEN = 2;
const CYAN = 3;
const RED = 4;
const MAGENTA = 5;
const BROWN = 6;
const LIGHTGRAY = 7;
const DARKGRAY = 8;
const LIGHTBLUE = 9;
const LIGHTGREEN = 10;
const LIGHTCYAN = 11;
const LIGHTRED = 12;
const LIGHTMAGENTA = 13;
const YELLOW = 14;
const WHITE = 15;
const BLINK = 128;

// More strings, characters, numbers and utilities (docs/runtime.md).
extern char *strncat(char *d, char *s, int n);
extern char *memchr(char *p, int c, int n);
extern char *strdup(char *s);                // a new block, or 0
extern char *strtok(char *s, char *set);
extern int strspn(char *s, char *set);
extern int strcspn(char *s, char *set);
extern char *strpbrk(char *s, char *set);
extern int stricmp(char *a, char *b);
extern int strnicmp(char *a, char *b, int n);
extern char *strupr(char *s);
extern char *strlwr(char *s);
extern char *strrev(char *s);
extern char *strerror(int n);                // the text of errno's code n
extern int isupper(int c);
extern int islower(int c);
extern int isalnum(int c);
extern int isxdigit(int c);
extern int isprint(int c);
extern int ispunct(int c);
extern int iscntrl(int c);
extern int isgraph(int c);
extern int strtol(char *s, int *endp, int base);     // ERANGE: errno 34
extern int strtoul(char *s, int *endp, int base);    // 0 to 65535
extern char *calloc(int n, int size);
extern char *realloc(char *p, int n);
extern qsort(char *base, int n, int size, int cmp);  // cmp: a function's
extern char *bsearch(char *key, char *base, int n, int size, int cmp); // address
extern int atexit(int f);
extern char *getenv(char *name);
extern int setjmp(int *buf);                 // buf: JMP_BUF_SIZE ints
extern longjmp(int *buf, int v);
extern int *gettm(int *tm);                  // tm: TM_SIZE ints

const ERANGE = 34;
const JMP_BUF_SIZE = 5;
const TM_SIZE = 9;
