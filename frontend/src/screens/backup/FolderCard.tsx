// Where backups are written: the folder shown, opened, changed or reset to
// the default one.
import type { BackupObject, ExportFolder } from '../../services/desktop-objects';
import { Badge, Button, Card } from '../../ui';

export function FolderCard({
  backupApi,
  folder,
  setFolder,
  folderAction,
  say,
}: {
  backupApi: BackupObject;
  folder: ExportFolder | null;
  setFolder: (f: ExportFolder) => void;
  folderAction: (fn: () => Promise<void>) => Promise<void>;
  say: (t: string) => void;
}) {
  return (
    <Card
      title="ব্যাকআপ ফোল্ডার লোকেশন"
      action={folder && <Badge tone={folder.isCustom ? 'amber' : 'grey'}>{folder.isCustom ? 'কাস্টম লোকেশন' : 'ডিফল্ট'}</Badge>}
    >
      <code className="bk-path">{folder?.folderPath ?? '…'}</code>
      <div className="bk-row">
        <Button
          variant="ghost"
          disabled={!folder}
          onClick={() => folder && void folderAction(() => backupApi.openFolder(folder.folderPath))}
        >
          ফোল্ডার খুলুন
        </Button>
        <Button
          variant="ghost"
          onClick={() =>
            void folderAction(async () => {
              const f = await backupApi.pickFolder();
              if (f) setFolder(f);
            })
          }
        >
          ফোল্ডার বদলান
        </Button>
        {folder?.isCustom && (
          <Button
            variant="subtle"
            onClick={() =>
              void folderAction(async () => {
                setFolder(await backupApi.resetDir());
                say('ডিফল্ট ব্যাকআপ ফোল্ডারে ফিরে এসেছে।');
              })
            }
          >
            ডিফল্ট
          </Button>
        )}
      </div>
    </Card>
  );
}
