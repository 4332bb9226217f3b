#!/usr/bin/perl
# Marks the entry names of a zip as UTF-8 (general purpose bit 11, in the central
# directory and in each local header), which Info-ZIP's zip leaves unset on Unix;
# without it Windows reads a name such as "LBAリスト.txt" in its own code page.
# Usage: zip_utf8_names.pl ARCHIVE.zip
use strict;
use warnings;

my $path = shift @ARGV or die "usage: zip_utf8_names.pl ARCHIVE.zip\n";
open(my $fh, '+<:raw', $path) or die "$path: $!\n";
local $/;
my $zip = <$fh>;

my $end = rindex($zip, "PK\x05\x06");
die "$path: no end of central directory\n" if $end < 0;
my ($entries, $cd_size, $cd_at) = unpack('v V V', substr($zip, $end + 10, 10));

my $at = $cd_at;
for (1 .. $entries) {
  die "$path: broken central directory\n" unless substr($zip, $at, 4) eq "PK\x01\x02";
  my ($flags) = unpack('v', substr($zip, $at + 8, 2));
  my ($name_len, $extra_len, $comment_len) = unpack('v v v', substr($zip, $at + 28, 6));
  my ($local_at) = unpack('V', substr($zip, $at + 42, 4));
  die "$path: broken local header\n" unless substr($zip, $local_at, 4) eq "PK\x03\x04";
  substr($zip, $at + 8, 2) = pack('v', $flags | 0x0800);
  my ($local_flags) = unpack('v', substr($zip, $local_at + 6, 2));
  substr($zip, $local_at + 6, 2) = pack('v', $local_flags | 0x0800);
  $at += 46 + $name_len + $extra_len + $comment_len;
}

seek($fh, 0, 0) or die "$path: $!\n";
print $fh $zip or die "$path: $!\n";
close($fh) or die "$path: $!\n";
