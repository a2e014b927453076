/* The whole-process baseline for `demo-pack extract`: the classic 1989 command-line LZSS and LZARI
 * decoders, as their programs were written (getc and putc per byte, a 4096-byte ring window, the
 * model steps as separate functions), decoding a raw stream file into an output file.
 * Usage: classic-lz lzss|lzari INFILE OUTFILE. A stream of the archive's format: LZARI begins with
 * its decoded length, most significant byte first. Exit status 0, or 1 when a file cannot be
 * opened. */
#include <stdio.h>
#include <string.h>

#define N 4096
#define THRESHOLD 2

static FILE *infile, *outfile;
static unsigned char text_buf[N + 60 - 1];

/* --- LZSS --- */

#define LZSS_F 18

static void lzss_decode(void) {
  int i, j, k, r, c;
  unsigned int flags;
  for (i = 0; i < N - LZSS_F; i++) text_buf[i] = ' ';
  r = N - LZSS_F;
  flags = 0;
  for (;;) {
    if (((flags >>= 1) & 256) == 0) {
      if ((c = getc(infile)) == EOF) break;
      flags = c | 0xff00;
    }
    if (flags & 1) {
      if ((c = getc(infile)) == EOF) break;
      putc(c, outfile);
      text_buf[r++] = c;
      r &= (N - 1);
    } else {
      if ((i = getc(infile)) == EOF) break;
      if ((j = getc(infile)) == EOF) break;
      i |= ((j & 0xf0) << 4);
      j = (j & 0x0f) + THRESHOLD;
      for (k = 0; k <= j; k++) {
        c = text_buf[(i + k) & (N - 1)];
        putc(c, outfile);
        text_buf[r++] = c;
        r &= (N - 1);
      }
    }
  }
}

/* --- LZARI --- */

#define LZARI_F 60
#define N_CHAR (256 - THRESHOLD + LZARI_F)
#define M 15
#define Q1 (1UL << M)
#define Q2 (2 * Q1)
#define Q3 (3 * Q1)
#define Q4 (4 * Q1)
#define MAX_CUM (Q1 - 1)

static unsigned long low = 0, high = Q4, value = 0;
static int char_to_sym[N_CHAR], sym_to_char[N_CHAR + 1];
static unsigned int sym_freq[N_CHAR + 1], sym_cum[N_CHAR + 1], position_cum[N + 1];

static int GetBit(void) {
  static unsigned int buffer, mask = 0;
  if ((mask >>= 1) == 0) {
    buffer = getc(infile);
    mask = 128;
  }
  return ((buffer & mask) != 0);
}

static void StartModel(void) {
  int ch, sym, i;
  sym_cum[N_CHAR] = 0;
  for (sym = N_CHAR; sym >= 1; sym--) {
    ch = sym - 1;
    char_to_sym[ch] = sym;
    sym_to_char[sym] = ch;
    sym_freq[sym] = 1;
    sym_cum[sym - 1] = sym_cum[sym] + sym_freq[sym];
  }
  sym_freq[0] = 0;
  position_cum[N] = 0;
  for (i = N; i >= 1; i--) position_cum[i - 1] = position_cum[i] + 10000 / (i + 200);
}

static void UpdateModel(int sym) {
  int i, c, ch_i, ch_sym;
  if (sym_cum[0] >= MAX_CUM) {
    c = 0;
    for (i = N_CHAR; i > 0; i--) {
      sym_cum[i] = c;
      c += (sym_freq[i] = (sym_freq[i] + 1) >> 1);
    }
    sym_cum[0] = c;
  }
  for (i = sym; sym_freq[i] == sym_freq[i - 1]; i--);
  if (i < sym) {
    ch_i = sym_to_char[i];
    ch_sym = sym_to_char[sym];
    sym_to_char[i] = ch_sym;
    sym_to_char[sym] = ch_i;
    char_to_sym[ch_i] = sym;
    char_to_sym[ch_sym] = i;
  }
  sym_freq[i]++;
  while (--i >= 0) sym_cum[i]++;
}

static int BinarySearchSym(unsigned int x) {
  int i = 1, j = N_CHAR, k;
  while (i < j) {
    k = (i + j) / 2;
    if (sym_cum[k] > x) i = k + 1;
    else j = k;
  }
  return i;
}

static int BinarySearchPos(unsigned int x) {
  int i = 1, j = N, k;
  while (i < j) {
    k = (i + j) / 2;
    if (position_cum[k] > x) i = k + 1;
    else j = k;
  }
  return i - 1;
}

static void StartDecode(void) {
  int i;
  for (i = 0; i < M + 2; i++) value = 2 * value + GetBit();
}

static int DecodeChar(void) {
  int sym, ch;
  unsigned long range;
  range = high - low;
  sym = BinarySearchSym((unsigned int)(((value - low + 1) * sym_cum[0] - 1) / range));
  high = low + (range * sym_cum[sym - 1]) / sym_cum[0];
  low += (range * sym_cum[sym]) / sym_cum[0];
  for (;;) {
    if (low >= Q2) {
      value -= Q2;
      low -= Q2;
      high -= Q2;
    } else if (low >= Q1 && high <= Q3) {
      value -= Q1;
      low -= Q1;
      high -= Q1;
    } else if (high > Q2) {
      break;
    }
    low += low;
    high += high;
    value = 2 * value + GetBit();
  }
  ch = sym_to_char[sym];
  UpdateModel(sym);
  return ch;
}

static int DecodePosition(void) {
  int position;
  unsigned long range;
  range = high - low;
  position = BinarySearchPos((unsigned int)(((value - low + 1) * position_cum[0] - 1) / range));
  high = low + (range * position_cum[position]) / position_cum[0];
  low += (range * position_cum[position + 1]) / position_cum[0];
  for (;;) {
    if (low >= Q2) {
      value -= Q2;
      low -= Q2;
      high -= Q2;
    } else if (low >= Q1 && high <= Q3) {
      value -= Q1;
      low -= Q1;
      high -= Q1;
    } else if (high > Q2) {
      break;
    }
    low += low;
    high += high;
    value = 2 * value + GetBit();
  }
  return position;
}

static void lzari_decode(void) {
  int i, j, k, r, c;
  unsigned long count, textsize = 0;
  for (i = 0; i < 4; i++) textsize = textsize << 8 | (unsigned long)(getc(infile) & 0xff);
  if (textsize == 0) return;
  StartDecode();
  StartModel();
  for (i = 0; i < N - LZARI_F; i++) text_buf[i] = ' ';
  r = N - LZARI_F;
  for (count = 0; count < textsize;) {
    c = DecodeChar();
    if (c < 256) {
      putc(c, outfile);
      text_buf[r++] = c;
      r &= (N - 1);
      count++;
    } else {
      i = (r - DecodePosition() - 1) & (N - 1);
      j = c - 255 + THRESHOLD;
      for (k = 0; k < j; k++) {
        c = text_buf[(i + k) & (N - 1)];
        putc(c, outfile);
        text_buf[r++] = c;
        r &= (N - 1);
        count++;
      }
    }
  }
}

int main(int argc, char* argv[]) {
  if (argc != 4 || (strcmp(argv[1], "lzss") != 0 && strcmp(argv[1], "lzari") != 0)) {
    fprintf(stderr, "usage: classic-lz lzss|lzari INFILE OUTFILE\n");
    return 1;
  }
  if ((infile = fopen(argv[2], "rb")) == NULL || (outfile = fopen(argv[3], "wb")) == NULL) {
    fprintf(stderr, "classic-lz: cannot open a file\n");
    return 1;
  }
  if (strcmp(argv[1], "lzss") == 0) lzss_decode();
  else lzari_decode();
  fclose(infile);
  fclose(outfile);
  return 0;
}
