export { BackupScreen, default } from './BackupScreen';
