#!/usr/bin/env bash
# Dialing end to end: COM2 is chosen through Utilities > Configure Modem
# Port (cfgport.dat then holds "2", CR, CR, LF); COM2 is a pseudo-terminal
# standing in for the modem. A card is looked up, F9 dials its first number
# and a key hangs up: the modem side reads exactly "ATDT", the twenty
# characters of the number, CR, "ATH". The next start names COM 2.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

# The modem, on COM2.
e2e_modem 2

e2e_import_cards "$1" \
  'Ann Adams,,22 Elm Rd,Boston,MA,02134,,,1 (800) 555-0102,555-9999'

e2e_start "$1"
e2e_past_title

# Utilities > Configure Modem Port, then COM2.
e2e_keys Right Right Right Right   # Create -> Utilities
e2e_wait_text "Configure Modem Port"
e2e_keys Down Down Down Enter
e2e_wait_text " Enter Com port number (1 - 4) for modem configuration. " 12
e2e_keys 2
e2e_wait_text " CONFIGURATION SAVED... " 14
e2e_wait_text "You have selected COM  2 " 12
e2e_expect_cfgport 320d0d0a   # 2, CR, CR, LF
e2e_keys x
e2e_wait_text "records in data-base"

# Look-up > Contact, "ann", F9 on the card, a key to hang up.
e2e_keys Right   # the menu starts on Create again: -> Look-up
e2e_wait_text "STREET ADDRESS"
e2e_keys Enter
e2e_keys a n n Enter
e2e_wait_text "ANN ADAMS"
e2e_keys F9
e2e_wait_text "PICK UP PHONE HANDSET TO TALK...Then"
e2e_keys x
e2e_expect_modem "ATDT1 (800) 555-0102    "$'\r'"ATH"
e2e_keys Escape
e2e_wait_text "records in data-base"

# The next start names the port.
e2e_restart "$1"
e2e_wait_text " COM Port 2 has been selected..." 19
echo "PASS"
