// The sell screen's dialogs: the program's one modal in the counter's look.
// The focus goes to the default element only on wide windows, so a phone's
// keyboard does not cover the dialog the moment it opens.

import type { ReactNode } from 'react';
import { Modal } from '../ui/Modal';

export { anyDialogOpen } from '../ui/Modal';

const CLASSES = {
  overlay: 'sell-overlay',
  dialog: 'sell-dialog',
  wide: 'sell-dialog-wide',
  head: 'sell-dialog-head',
  close: 'sell-x',
  body: 'sell-dialog-body',
};

export function Dialog(props: {
  title: ReactNode;
  onClose: () => void;
  children: ReactNode;
  wide?: boolean;
  closeDisabled?: boolean;
  className?: string;
}) {
  return (
    <Modal
      title={props.title}
      onClose={props.onClose}
      wide={props.wide}
      closeDisabled={props.closeDisabled}
      className={props.className}
      classes={CLASSES}
      autofocusMinWidth={1024}
      dataAttrs={{ 'data-sell-dialog': '' }}
    >
      {props.children}
    </Modal>
  );
}
